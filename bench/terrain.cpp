// A demo track at the game's highest detail, 800x600: the scene load with its
// road and shadow bakes, then 300 frames of terrain and scenery seen from a
// camera moving along the road loop 1.5 units above it. Beside it, in the
// same run: the clear+present floor, and the same number of triangles drawn
// with GL directly in one batch along the same path. Prints median ms per
// frame, the triangle count the scene reports beside the count the device
// really draws (the batch draws that many), and the ratio frame / batch.
#include "bench/BenchContent.h"
#include "bench/BenchTiming.h"
#include "engine/BufferManager.h"
#include "engine/Core.h"
#include "engine/Math3D.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "engine/Video.h"
#include "platform/d3d8/GLFuncs.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/d3d8/testing_d3d8.h"
#include "platform/win32/win32.h"
#include "race/RegisterRaceKinds.h"
#include "race/TNode_GFX_Physics.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terrain/TNode_GFX_TerraRoad.h"
#include "terrain/TNode_Terra.h"
#include "tests/common/GameDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using d3d8gl::gl;

namespace {

using bench::Median;
using bench::NowMs;

// kFrames is the number of poses in the path as well as the number of timed frames, so each
// measured run goes round the road once.
constexpr int kW = 800, kH = 600, kFrames = 300;
constexpr float kEyeHeight = 1.5f;

void GameRenderStates(IDirect3DDevice8* d) {
    headless::SetAppDefaults(d);
    headless::SetGameLook(d);
    headless::SetIdentityWorld(d);
}

// Only the view is kept per pose; the projection is the same for the whole run.
struct Pose {
    D3DXMATRIX view;
};

// The camera path: evenly along the loop's centre line, looking ahead.
std::vector<Pose> RoadPath(const TNode_GFX_TerraRoad& road, const TNode_Terra& terra) {
    // Points sampled along the centre line, in driving order of the segments, with heights still
    // to be filled in.
    std::vector<D3DXVECTOR3> line;
    const TerraRoadCurve& c = road.roads[0];
    // Neighbouring cubic segments share an end point, so segment s takes control points 3s to
    // 3s+3: segment 0 reads 0..3 and segment 1 reads 3..6. The heights of the control points are
    // dropped, because the terrain supplies the height later.
    for (int s = 0; s < c.segmentCount; ++s) {
        D3DXVECTOR3 p[4];
        for (int k = 0; k < 4; ++k) p[k] = D3DXVECTOR3(c.points[3 * s + k][0], 0, c.points[3 * s + k][2]);
        // The parameter runs from 1 down to 0.025 in 40 steps. Parameter 0 is left out because it
        // is the joint that the neighbouring segment already samples at 1, so no point is doubled.
        for (int i = 0; i < 40; ++i) line.push_back(BezierPoint(1.0f - i / 40.0f, p));
    }
    std::vector<Pose> path;
    // Without samples the modulo by line.size() below would divide by zero, so a road with no
    // segments gives an empty path.
    if (line.empty()) return path;
    for (int f = 0; f < kFrames; ++f) {
        // Spreads the poses over the samples: with 400 samples, frame 150 takes sample 200 and
        // frame 299 takes sample 398. The spacing is even in the curve parameter, not in distance.
        size_t k = line.size() * f / kFrames;
        // The target lies 8 samples ahead, a fifth of a segment. The modulo closes the loop: with
        // 400 samples, the eye at 398 looks at sample 6.
        D3DXVECTOR3 eye = line[k], at = line[(k + 8) % line.size()];
        // Both heights are taken from the ground before the same eye height is added, so the
        // camera pitches with the slope of the road.
        terra.GetHeightAt(eye.x, &eye.y, eye.z);
        terra.GetHeightAt(at.x, &at.y, at.z);
        eye.y += kEyeHeight;
        at.y += kEyeHeight;
        Pose p;
        MatrixLookAt(p.view, eye, at, D3DXVECTOR3(0, 1, 0));
        path.push_back(p);
    }
    return path;
}

// The layout is fixed by the pointer calls in main: position at byte 0, colour at 12, texture
// coordinates at 16, 24 bytes in all. A change here has to be made there too.
struct GLVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

}  // namespace

int main(int argc, char** argv) {
    if (!bench::EnterContent(argc, argv, "bench_terrain [--content BUILD_DIR] [TRACK]  (TRACK: Greenvale)",
                             "Data/Scenes"))
        return 1;
    const std::string track = argc > 1 ? argv[1] : "Greenvale";
    const std::string file = "Data/Scenes/" + track + ".txt";

    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // SDL reads these attributes when the window is made, so they come before MakeWindow. 24 depth
    // and 8 stencil bits match the D3DFMT_D24S8 asked of the device.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    HWND hwnd = headless::MakeWindow("bench_terrain", "bench", kW, kH);
    IDirect3D8* d3d = hwnd ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
    if (!d3d) {
        std::fprintf(stderr, "no Direct3D\n");
        return 1;
    }
    g_hWnd = hwnd;
    D3DPRESENT_PARAMETERS pp = headless::PresentParams(hwnd, kW, kH, D3DFMT_D24S8);
    IDirect3DDevice8* dev = nullptr;
    if (FAILED(headless::CreateDevice(d3d, pp, &dev))) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    g_Device = dev;
    headless::BindManagers(d3d, dev, hwnd);
    GameRenderStates(dev);

    // The front end's set-up for the highest graphic detail.
    RegisterRaceKinds();
    g_Scene.Init(dev);
    // The detail levels are set before LoadScene, so that the timed load runs with them in force.
    TScene::SetSceneLOD(7);
    SetGfxLevel("TerraRoad", 1, 0);
    SetGfxLevel("TerraProjShadow", 1, 0);
    SetGfxLevel("TerraDecal", 1, 0);

    D3DXMATRIX proj;
    // 44 degrees is turned into about 0.768 radians; the aspect is 800/600 = 1.333, and depth runs
    // from 0.5 to 300 units.
    D3DXMatrixPerspectiveFovLH(&proj, 44.0f * 0.017453292f, (float)kW / kH, 0.5f, 300.0f);
    dev->SetTransform(D3DTS_PROJECTION, &proj);

    // The load: the file, then the update that runs the second bake.
    const double load0 = NowMs();
    if (g_Scene.LoadScene(file.c_str()) != 0) {
        std::fprintf(stderr, "cannot load %s\n", file.c_str());
        return 1;
    }
    g_Scene.Update(0.0f);
    // Waits for the GPU to complete the queued work, so that the load time covers it and not just
    // the issuing of commands.
    glFinish();
    const double loadMs = NowMs() - load0;

    NodeRef terraRef = TScene::FindNodeByType("Terra");
    auto* terra = static_cast<TNode_Terra*>(terraRef.node);
    // Stays null if there is no terrain. The loop has no break, so with several TerraRoad
    // components the last one is used.
    TNode_GFX_TerraRoad* road = nullptr;
    if (terra)
        for (TNode_GFX* g : terra->gfx)
            if (std::strcmp(g->GetDesc()->GetTypeName(), "TerraRoad") == 0) road = static_cast<TNode_GFX_TerraRoad*>(g);
    // RoadPath reads roads[0], so at least one road has to be there.
    if (!terra || !road || road->roadCount < 1) {
        std::fprintf(stderr, "%s has no terrain road\n", file.c_str());
        return 1;
    }
    std::vector<Pose> path = RoadPath(*road, *terra);
    // The race's physics world (not stepped here): the scenery gets its
    // bodies and the loose props are drawn from theirs, as in a race.
    neSimulatorSizeInfo sizes;
    sizes.animatedBodiesCount = 400;
    sizes.geometriesCount = 800;
    neV3 gravity(0.0f, -10.0f, 0.0f);
    // Created before g_Scene.Start() so that the starting nodes find a simulator, and destroyed
    // only after the scene has been stopped and cleared.
    g_Simulator = neSimulator::CreateSimulator(sizes, nullptr, &gravity);
    g_Scene.Start();

    // ExtractFrustum is handed only the device, so both transforms have to be set on it before the
    // call; otherwise the planes would belong to the previous pose.
    auto setView = [&](const Pose& p) {
        dev->SetTransform(D3DTS_VIEW, &p.view);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        ExtractFrustum(dev, g_FrustumPlanes);
        dev->SetRenderState(D3DRS_LIGHTING, TRUE);
        dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    };
    // drawn: what the scene reports (its components' own counts); sent: the
    // triangles the device really draws in the frame, render-to-texture
    // work included. The direct-GL batch draws as many as the device sent.
    std::vector<double> frameMs, floorMs, glMs, drawn, sent;
    // Draws one pose and returns its milliseconds; the triangle counts go into drawn and sent as a
    // side effect. The clock is stopped before the counts are stored, and glFinish makes the time
    // include the GPU's work.
    auto sceneFrame = [&](const Pose& p) {
        const double t0 = NowMs();
        // The result is thrown away: the call only restarts the count, so that the reading at the
        // end covers this frame alone.
        Testing_D3D8_DrawnTriangles(dev, true);
        setView(p);
        // A fixed step of 16 ms, whatever the frame really took, so the scene advances by the same
        // time on a fast and a slow machine.
        g_Scene.Update(16.0f);
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8FB4DE, 1.0f, 0);
        g_Scene.Render();
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();
        const double ms = NowMs() - t0;
        drawn.push_back(g_Scene.drawnCount);
        sent.push_back((double)Testing_D3D8_DrawnTriangles(dev, true));
        return ms;
    };
    // Warm up the caches and the driver, then the measured run.
    for (int f = 0; f < 20; ++f) sceneFrame(path[(size_t)f * path.size() / 20]);
    // The warm-up frames stored their counts too, which would shift the medians, minima and
    // maxima. frameMs needs no clearing, as the warm-up dropped the returned times.
    drawn.clear();
    sent.clear();
    for (const Pose& p : path) frameMs.push_back(sceneFrame(p));
    // The floor: the same clear and present with nothing drawn between them.
    for (int f = 0; f < kFrames; ++f) {
        const double t0 = NowMs();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8FB4DE, 1.0f, 0);
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();
        floorMs.push_back(NowMs() - t0);
    }
    const int triangles = (int)Median(sent);

    // Direct GL: that many of the terrain's own triangles, textured, in one
    // vertex buffer and one draw, along the same path.
    std::vector<GLVertex> verts;
    verts.reserve((size_t)triangles * 3);
    const int cellsX = terra->vertsX - 1, cellsZ = terra->vertsZ - 1;
    // Two triangles per cell, row by row: with 10 cells in a row, t = 25 is the second triangle of
    // cell 12, at i = 2, j = 1. When more triangles are wanted than the grid holds, the modulo
    // starts over at cell 0.
    for (int t = 0; (int)verts.size() < triangles * 3; ++t) {
        int cell = (t / 2) % (cellsX * cellsZ);
        int i = cell % cellsX, j = cell / cellsX;
        const TerraVertex& a = terra->Vertex(i, j);
        const TerraVertex& b = terra->Vertex(i + 1, j);
        const TerraVertex& c = terra->Vertex(i, j + 1);
        const TerraVertex& dd = terra->Vertex(i + 1, j + 1);
        const TerraVertex* tri[3] = {&a, &b, &dd};
        // The odd triangle is the other half of the cell, across the diagonal a-dd. Both halves
        // run clockwise from above, which the culling set below relies on.
        if (t % 2) tri[0] = &c, tri[1] = &a, tri[2] = &dd;
        for (const TerraVertex* v : tri) {
            // Gets the grid position back from the coordinates: x grows from -sizeX/2 with the
            // column, z falls from sizeZ/2 with the row. With sizeX 100 and cells of 2, x = -44 is
            // column 3. Rounding absorbs float error, and the factor 0.5 below repeats the texture
            // every two cells.
            int vi = (int)std::lround((v->x + terra->sizeX / 2) / terra->cellSizeX);
            int vj = (int)std::lround((terra->sizeZ / 2 - v->z) / terra->cellSizeZ);
            verts.push_back({v->x, v->y, v->z, 0xFFFFFFFFu, vi * 0.5f, vj * 0.5f});
        }
    }
    // The window of the current GL context, needed because glFrame swaps it directly instead of
    // going through Present.
    SDL_Window* win = SDL_GL_GetCurrentWindow();
    GLuint glVb = 0, glTex = 0;
    gl.GenBuffers(1, &glVb);
    gl.BindBuffer(GL_ARRAY_BUFFER, glVb);
    gl.BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(verts.size() * sizeof(GLVertex)), verts.data(), GL_STATIC_DRAW);
    std::vector<uint32_t> texels(256 * 256);
    // The XOR pattern adds at most 0x1F to the green byte, 0x60 up to 0x7F, so it never carries
    // into the neighbouring byte.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) texels[(size_t)y * 256 + x] = 0xFF306040u + (uint32_t)(((x ^ y) & 31) << 8);
    glGenTextures(1, &glTex);
    glBindTexture(GL_TEXTURE_2D, glTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Only level 0 is uploaded. GL's default minifying filter wants mipmaps and would leave the
    // texture incomplete, so a plain linear one is set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // The device draws through this same GL context, so the batch sets the state it depends on
    // itself instead of inheriting what the last scene frame left.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int u = 0; u < 8; ++u) {
        // A bound sampler object would override the texture's own filters. The entry point may be
        // null, hence the test.
        if (gl.BindSampler) gl.BindSampler((GLuint)u, 0);
        gl.ActiveTexture(GL_TEXTURE0 + u);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.ClientActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, glTex);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glViewport(0, 0, kW, kH);
    glDepthRange(0, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // the grid's triangles run clockwise from above
    glCullFace(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Direct3D clip depth runs from 0 to w, GL's from -w to w. This matrix makes z' = 2z - w, so z
    // = 0 becomes -w and z = w stays w. It is multiplied after the projection.
    D3DXMATRIX remap, p2;
    D3DXMatrixIdentity(&remap);
    remap._33 = 2;
    remap._43 = -1;
    D3DXMatrixMultiply(&p2, &proj, &remap);
    glMatrixMode(GL_PROJECTION);
    // No transpose is needed: Direct3D's row-vector matrices lie in memory just as GL's
    // column-vector ones do.
    glLoadMatrixf(&p2._11);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // The pointers are byte offsets into glVb, which is still bound from the upload.
    glVertexPointer(3, GL_FLOAT, sizeof(GLVertex), reinterpret_cast<const void*>(0));
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(GLVertex), reinterpret_cast<const void*>(12));
    glTexCoordPointer(2, GL_FLOAT, sizeof(GLVertex), reinterpret_cast<const void*>(16));
    // Mirrors sceneFrame's timing with one draw call; only the view changes between frames. The
    // clear colour is close to the scene's 0xFF8FB4DE: 0x8F / 255 is 0.56.
    auto glFrame = [&](const Pose& p) {
        const double t0 = NowMs();
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&p.view._11);
        glClearColor(0.56f, 0.7f, 0.87f, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)verts.size());
        SDL_GL_SwapWindow(win);
        glFinish();
        return NowMs() - t0;
    };
    for (int f = 0; f < 20; ++f) glFrame(path[(size_t)f * path.size() / 20]);
    for (const Pose& p : path) glMs.push_back(glFrame(p));
    glDisable(GL_CULL_FACE);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.DeleteBuffers(1, &glVb);
    glDeleteTextures(1, &glTex);
    // The GL calls above went past the device, so it is brought back in step before the scene
    // teardown uses it again.
    Testing_D3D8_ResyncGL(dev);

    // Medians keep single slow frames from moving the result. A ratio of 2 means the scene takes
    // twice as long as the plain batch with the same triangle count.
    const double frame = Median(frameMs), direct = Median(glMs);
    std::printf("track: %s\n", track.c_str());
    std::printf("load_ms: %.1f\n", loadMs);
    std::printf("frame_ms: %.2f\n", frame);
    std::printf("clear_present_ms: %.2f\n", Median(floorMs));
    std::printf("gl_batch_ms: %.2f\n", direct);
    std::printf("triangles_per_frame: %d\n", (int)Median(drawn));
    std::printf("triangles_min: %d\n", (int)*std::min_element(drawn.begin(), drawn.end()));
    std::printf("triangles_max: %d\n", (int)*std::max_element(drawn.begin(), drawn.end()));
    std::printf("device_triangles_per_frame: %d\n", triangles);
    std::printf("device_triangles_min: %d\n", (int)*std::min_element(sent.begin(), sent.end()));
    std::printf("device_triangles_max: %d\n", (int)*std::max_element(sent.begin(), sent.end()));
    std::printf("ratio: %.3f\n", direct > 0 ? frame / direct : 0.0);

    // The scene goes first, while the device and simulator its nodes use still exist.
    g_Scene.Stop();
    g_Scene.Clear();
    if (g_Simulator) neSimulator::DestroySimulator(g_Simulator);
    g_Simulator = nullptr;
    // The managers are globals that outlive the device, so their pointers are cleared before it is
    // released.
    g_TextureManager.device = nullptr;
    g_BufferManager.device = nullptr;
    g_MeshManager.device = nullptr;
    g_Device = nullptr;
    dev->Release();
    d3d->Release();
    DestroyWindow(hwnd);
    return 0;
}
