// vd_shots <root>: the slideshow pictures "Texture/Shots/Shot00.jpg" to
// "Shot09.jpg" and the splash pictures "Texture/Shot10.jpg" and
// "Texture/Shot12.jpg", drawn from the tracks under <root> with the game's
// renderer: its start-up states, its highest detail and its scene drawing.
// Fixed views and no simulation, so every run draws the same frames.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/Math3D.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "engine/Video.h"
#include "frontend/App.h"
#include "platform/d3d8/testing_d3d8.h"
#include "race/TNode_GFX_Physics.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terrain/TNode_GFX_TerraRoad.h"
#include "terrain/TNode_Terra.h"
#include "tests/common/GameDevice.h"
#include "tools/content/ImageWriters.h"

namespace {

const int kW = 640, kH = 480;
const DWORD kSky = 0xFF8FB4DE;

// One entry gives six pictures: five numbered from firstShot and one splash. With firstShot 0 and
// 5 the two tracks fill Shot00 to Shot09 without overlap, so a further entry needs a free range.
struct Track {
    const char* scene;
    int firstShot;  // five shots along the road from here
    int splash;     // the view from above the start
};
const Track kTracks[] = {{"Greenvale", 0, 10}, {"Highland", 5, 12}};

// Ends the process with status 1 at once, so callers can use what they checked without another
// branch.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "vd_shots: %s\n", what);
    std::exit(1);
}

// Samples road 0 at 20 points per segment, in driving-line order, and puts each point on the
// terrain. ShootTrack uses the result as a closed loop.
std::vector<D3DXVECTOR3> CentreLine(const TNode_GFX_TerraRoad& road, const TNode_Terra& terra) {
    std::vector<D3DXVECTOR3> line;
    const TerraRoadCurve& c = road.roads[0];
    for (int s = 0; s < c.segmentCount; ++s) {
        D3DXVECTOR3 p[4];
        // Neighbouring segments share a control point: segment 0 reads points 0 to 3, segment 1
        // reads 3 to 6. Heights start at zero because only x and z are wanted from the curve.
        for (int k = 0; k < 4; ++k) p[k] = D3DXVECTOR3(c.points[3 * s + k][0], 0, c.points[3 * s + k][2]);
        for (int i = 0; i < 20; ++i) {
            // The parameter runs from 1.0 down to 0.05. Leaving out 0 keeps the joint between two
            // segments from appearing twice.
            D3DXVECTOR3 q = BezierPoint(1.0f - i / 20.0f, p);
            terra.GetHeightAt(q.x, &q.y, q.z);
            line.push_back(q);
        }
    }
    return line;
}

// The scene states of the game's frame.
void SceneStates(IDirect3DDevice8* d) {
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d->SetRenderState(D3DRS_AMBIENT, 0xFF191919);
}

// Renders one view and writes it to path. The scene must already be loaded and started.
void Draw(IDirect3DDevice8* d, const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const std::string& path) {
    D3DXMATRIX view;
    MatrixLookAt(view, eye, at, D3DXVECTOR3(0, 1, 0));
    d->SetTransform(D3DTS_VIEW, &view);
    // Takes the device, not the matrix, so the view transform has to be set first; otherwise
    // culling would use the previous picture's view.
    ExtractFrustum(d, g_FrustumPlanes);
    // A zero time step refreshes the scene for the new view without moving it on.
    g_Scene.Update(0.0f);
    d->BeginScene();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSky, 1.0f, 0);
    SceneStates(d);
    g_Scene.Render();
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint8_t> rgba;
    UINT w = 0, h = 0;
    // The size check also guards the indexing below, which assumes rows of exactly kW pixels at
    // four bytes each.
    if (!Testing_D3D8_ReadFrame(d, rgba, w, h) || (int)w != kW || (int)h != kH) Fail("cannot read the frame back");
    content::Image img(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = &rgba[((size_t)y * kW + x) * 4];
            img.Set(x, y, content::Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1));
        }
    // Stored square, as the game's other screen pictures; drawn back at 4:3.
    content::WriteJpg(path, img.Resized(512, 512), 90);
}

// Loads one track, takes its six pictures and empties the scene again, so the next track starts
// from nothing.
void ShootTrack(IDirect3DDevice8* d, const Track& t) {
    std::string file = std::string("Data/Scenes/") + t.scene + ".txt";
    if (g_Scene.LoadScene(file.c_str()) != 0) Fail(("cannot read " + file).c_str());
    if (g_Scene.sceneObjects.children.empty()) Fail("the scene has no terrain");
    // The scene file must list its terrain first, as the cast relies on that position.
    auto* terra = static_cast<TNode_Terra*>(g_Scene.sceneObjects.children.front());
    const TNode_GFX_TerraRoad* road = nullptr;
    for (TNode_GFX* g : terra->gfx)
        if (std::strcmp(g->GetDesc()->GetTypeName(), "TerraRoad") == 0)
            road = static_cast<const TNode_GFX_TerraRoad*>(g);
    if (!road || road->roadCount < 1) Fail("the terrain has no road");
    std::vector<D3DXVECTOR3> line = CentreLine(*road, *terra);
    // Two segments give 40 points, the least accepted.
    if (line.size() < 40) Fail("the road is too short");

    // The scenery's physical bodies need a world; the race makes one as it
    // starts, so without a race node this stands in.
    const bool ownWorld = TScene::FindNodeByType("GameLogic").node == nullptr;
    if (ownWorld) {
        neSimulatorSizeInfo sizes;
        sizes.animatedBodiesCount = 400;
        sizes.geometriesCount = 800;
        neV3 gravity(0.0f, -10.0f, 0.0f);
        g_Simulator = neSimulator::CreateSimulator(sizes, nullptr, &gravity);
    }
    g_Scene.Update(0.0f);
    d->BeginScene();
    g_Scene.Render();
    d->EndScene();
    g_Scene.Start();

    for (int n = 0; n < 5; ++n) {
        // Five even steps, each set back 10 points. With 200 points k is 190, 30, 70, 110 and 150.
        // Adding the size before subtracting keeps the unsigned value from wrapping below zero at
        // n = 0.
        size_t k = (line.size() * n / 5 + line.size() - 10) % line.size();
        const D3DXVECTOR3& here = line[k];
        // Looks 12 points on, past the end if need be: from 190 of 200 it aims at point 2.
        const D3DXVECTOR3& ahead = line[(k + 12) % line.size()];
        char path[64];
        // The literal 0 allows for one digit only, so firstShot + n must stay at 9 or below.
        std::snprintf(path, sizeof path, "Texture/Shots/Shot0%i.jpg", t.firstShot + n);
        Draw(d, here + D3DXVECTOR3(0, 3.5f, 0), ahead + D3DXVECTOR3(0, 1.0f, 0), path);
    }
    char path[64];
    std::snprintf(path, sizeof path, "Texture/Shot%i.jpg", t.splash);
    Draw(d, line[0] + D3DXVECTOR3(-45, 40, -45), line[0], path);

    // The scene is stopped and cleared before its world is destroyed, so no node outlives the
    // simulator it was started with.
    g_Scene.Stop();
    g_Scene.Clear();
    if (ownWorld) {
        neSimulator::DestroySimulator(g_Simulator);
        g_Simulator = nullptr;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vd_shots <content folder>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    // Scene, texture and output paths are all relative, so this must come before any of them is
    // used.
    fs::current_path(argv[1]);
    content::SetContentRoot(".");
    const char* bake = "Texture/TerraLayers/ShQuad0.bmp";
    // Noted before anything is drawn, so the clean-up at the end deletes the file only if it
    // appeared during this run.
    const bool bakeWasThere = fs::exists(bake);

    HWND window = headless::MakeWindow("VdShots", "vd_shots", kW, kH);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!window || !d3d) Fail("no window or no Direct3D");
    D3DPRESENT_PARAMETERS pp = headless::PresentParams(window, kW, kH);
    IDirect3DDevice8* d = nullptr;
    if (FAILED(headless::CreateDevice(d3d, pp, &d))) Fail("no device");
    g_hWnd = window;
    g_Device = d;
    headless::BindManagers(d3d, d, window);

    g_App.InitRenderStates();
    g_Scene.Init(d);
    // Set before SetRaceDetailLevels and before any track is loaded, so both see the highest
    // detail.
    g_GraphicDetail = 7;
    g_App.SetRaceDetailLevels();
    for (const Track& t : kTracks) ShootTrack(d, t);

    // Resources go first, then the managers' device pointers, and the device itself last, since
    // the resources belong to it.
    g_MeshManager.ReleaseAll();
    g_TextureManager.ReleaseAll();
    g_TextureManager.device = nullptr;
    g_BufferManager.device = nullptr;
    g_MeshManager.device = nullptr;
    g_Device = nullptr;
    d->Release();
    d3d->Release();
    if (!bakeWasThere) fs::remove(bake);
    std::printf("vd_shots: 12 pictures\n");
    return 0;
}
