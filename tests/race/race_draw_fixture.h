// A race drawn headless without a scene file: a flat grass terrain, a race
// node linked to it with the targets, buffers and textures its drawing uses,
// and cars posed by hand from the generated car files.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "RaceTestDevice.h"
#include "engine/Math3D.h"
#include "engine/MeshManager.h"
#include "race/DataLists.h"
#include "race/RaceTextures.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"
#include "tests/terrain/terra_fixture.h"

namespace racedraw {

// Size of the device's picture. Project returns fractions, so multiply by these to get pixels.
constexpr int kW = 400, kH = 300;

inline CarDesc LoadCarDesc(const char* name) {
    CarDesc d;
    std::ifstream in(std::string(VD_BUILD_DIR) + "/Data/Cars/" + name + ".txt");
    ReadCarFile(in, &d);
    return d;
}

// The car step's placement for a car standing on flat ground at (x, y, z)
// with heading h, its wheels on their points and the front ones steered.
inline void PoseCar(CCar& car, float x, float y, float z, float h, float steer = 0.0f) {
    // The heading is in degrees and is converted here, while steer is in radians and is used as it
    // comes. The car's bodyOffset, wheelPoints and wheelHeight are read below, so its parameters
    // must be set before it is posed.
    const float a = h * 0.017453292f, c = std::cos(a), s = std::sin(a);
    neT3 pose;
    pose.SetIdentity();
    // These are the car's own x, y and z axes in the world. At heading 0 it faces along +x, at 90
    // along +z.
    pose.rot[0].Set(c, 0, s);
    pose.rot[1].Set(0, 1, 0);
    pose.rot[2].Set(-s, 0, c);
    pose.pos.Set(x, y, z);
    car.heading = h;
    car.steerAngle = steer;
    car.position[0] = x;
    car.position[1] = y;
    car.position[2] = z;
    pose.rot.GetRowMajor44(&car.rotation._11);
    // The body offset is laid out along the same three axes, so at heading 90 an offset of (1, 0,
    // 0) becomes (0, 0, 1) in the world.
    const float f[3] = {c, 0, s}, u[3] = {0, 1, 0}, l[3] = {-s, 0, c};
    for (int k = 0; k < 3; ++k)
        car.bodyOffsetWorld[k] = car.bodyOffset[0] * f[k] + car.bodyOffset[1] * u[k] + car.bodyOffset[2] * l[k];
    for (int i = 0; i < 4; ++i) {
        neT3 move, turn;
        move.SetIdentity();
        move.pos = car.wheelPoints[i] + neV3(0.0f, car.wheelHeight / 2.0f - 0.25f, 0.0f);
        turn.SetIdentity();
        // Wheels 0 and 1 are the steered ones. Wheels 1 and 3 get an extra half turn, so they face
        // the opposite way to 0 and 2.
        const float yaw[4] = {steer, steer + 3.14159265f, 0.0f, 3.14159265f};
        turn.rot.SetRotationY(yaw[i]);
        // Read from the right: the wheel turns about its own centre, moves to its point on the
        // car, and then follows the car's pose. Swapping move and turn would swing the wheel
        // around the car's origin.
        car.wheelTransforms[i] = pose * (move * turn);
    }
}

// The device and the two environment textures are made once for the whole suite, while terrain,
// race node and cars are set up anew for each test. A test places cars with AddCar, aims with
// LookAt and then compares the frames that Draw returns.
class RaceDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dev = new RaceTestDevice(kW, kH);
        if (!dev->device) return;
        g_Scene.Init(dev->device);
        D3DXCreateTextureFromFileExA(dev->device, "Texture/spheremap2.bmp", 0, 0, 0, 0, D3DFMT_X8R8G8B8,
                                     D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                     &g_SphereMapTexture);
        D3DXCreateCubeTextureFromFileExA(dev->device, "Texture\\Env_cubemap.dds", 0, 0, 0, D3DFMT_X8R8G8B8,
                                         D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                         &g_EnvCubeTexture);
    }
    static void TearDownTestSuite() {
        if (g_SphereMapTexture) g_SphereMapTexture->Release();
        if (g_EnvCubeTexture) g_EnvCubeTexture->Release();
        g_SphereMapTexture = nullptr;
        g_EnvCubeTexture = nullptr;
        g_BlobShadowTexture = TextureRef();
        // The scene is emptied and given a null device before the real one is deleted, so it keeps
        // no pointer to a device that is gone.
        g_Scene.Clear();
        g_Scene.Init(nullptr);
        delete dev;
        dev = nullptr;
    }

    void SetUp() override {
        if (!dev->device) GTEST_SKIP() << "no device";
        g_App.InitRenderStates();
        g_BlobShadowTexture = g_TextureManager.Load("SimpleSh.jpg", "Texture\\", true);
        terra = LoadTerra(TerraBody({"Grass.jpg"}, 128, 128, 33, 33, [](int, int) { return 1; },
                                    [](int, int) { return 0.0f; }));
        gl = std::make_unique<TNode_GameLogic>();
        // One reference per link index, so that each index can be read; only the terrain gets a
        // node here.
        for (int i = 0; i < TNode_GameLogic::LinkCount; ++i) gl->links.push_back(new NodeRef);
        gl->links[TNode_GameLogic::LinkTerra]->node = &terra->node;
        gl->sphereMesh = g_MeshManager.Load("Sphere.emd", "Meshes/");
        if (CMesh* m = g_MeshManager.GetMesh(gl->sphereMesh)) {
            m->LoadTextures();
            m->translucent = 1;
        }
        g_BufferManager.CreateVB(gl->bonusVB, FVF_BILLBOARDVERTEX, 6);
        gl->bonusTexture = g_TextureManager.Load("Bonuses.tga", "Texture/", true);
        g_DustParticles.Init(dev->device, false);
        g_DustParticles.texture = g_TextureManager.Load("roller.tga", "Texture/", true);
        gl->shadowDepth = g_TextureManager.CreateTarget(512, 512, 2, true);
        gl->shadowTarget = g_TextureManager.CreateTarget(512, 512, 1, true);
        // The optional effects start switched off, so a test turns on just the one it looks at and
        // two frames differ by that effect alone.
        gl->reflectionMode = 0;
        gl->shadowMode = 0;
        gl->terraLayerOnCars = 0;
        gl->dustMode = 0;
        gl->slowMotionTrails = 0;
        // All slots start empty; AddCar puts a slot into use by giving it a type.
        for (int i = 0; i < 4; ++i) gl->carType[i] = -1;
        g_GameLogic = gl.get();
        g_SlowEffect = 0;
        g_Scene.running = 1;
        for (int i = 0; i < 4; ++i) saved[i] = g_Cars[i];
    }

    void TearDown() override {
        // GoogleTest calls TearDown even after a skip in SetUp. In that case no cars were saved,
        // and restoring would overwrite the global ones with blank copies.
        if (!dev->device) return;
        g_Scene.running = 0;
        for (int i = 0; i < 4; ++i) {
            // Release comes before the assignment, which would otherwise overwrite the test car's
            // handles while their resources were still held.
            g_Cars[i].Release();
            g_Cars[i] = saved[i];
        }
        g_DustParticles.Release();
        g_BufferManager.ReleaseVB(gl->bonusVB);
        g_TextureManager.Release(gl->shadowTarget);
        // The race node goes before the terrain because one of its links points into it.
        gl.reset();
        terra.reset();
    }

    // A car of the car file in slot, standing at (x, z) with heading h.
    CCar& AddCar(int slot, const char* file, float x, float z, float h) {
        CCar& car = g_Cars[slot];
        // A blank car first, so nothing is left from earlier use of the slot. The parameters must
        // follow before PoseCar, which reads the wheel points and body offset.
        car = CCar();
        car.SetParams(LoadCarDesc(file));
        car.LoadMeshes();
        car.timeScale = 1.0f;
        PoseCar(car, x, 0.55f, z, h);
        gl->carType[slot] = slot;
        return car;
    }

    // The eye must not stand straight above or below the target, since the view direction would
    // then be parallel to the up vector and the matrix undefined.
    void LookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& at) {
        D3DXMATRIX view;
        D3DXVECTOR3 up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        dev->device->SetTransform(D3DTS_VIEW, &view);
        // The planes are taken from the device, so this has to come after the view is set;
        // otherwise they would belong to the previous camera.
        ExtractFrustum(dev->device, g_FrustumPlanes);
    }

    // One frame: the ground, then the race's own pass.
    // Every frame starts from the application's render states (materials
    // and stage states of the last meshes drawn would carry over).
    RaceFrame Draw(const char* png = nullptr, bool withRace = true, const std::function<void()>& beforeRace = {}) {
        IDirect3DDevice8* d = dev->device;
        D3DXMATRIX view;
        // The view is kept across the reset of the states and put back, so the camera chosen with
        // LookAt holds for every later frame.
        d->GetTransform(D3DTS_VIEW, &view);
        g_App.InitRenderStates();
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(255, 25, 25, 25));
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8098B0, 1.0f, 0);
        terra->node.Render(d);
        // The hook runs inside the scene, on top of the ground and under the race's pass. With
        // withRace false the frame holds no race pass and can serve as the picture to compare
        // against.
        if (beforeRace) beforeRace();
        if (withRace) gl->Render(d);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        RaceFrame f = dev->LastFrame();
        if (png) WriteRacePng(f, png);
        return f;
    }

    // Screen point of a world point, as fractions of the viewport.
    void Project(float x, float y, float z, float* sx, float* sy) {
        // The point is multiplied as a row vector, then divided by w and moved from -1..1 to 0..1,
        // with y flipped because screen rows count downwards: cy / cw = 1 is the top edge, 0. The
        // point must lie in front of the camera, as a negative w would mirror it.
        D3DXMATRIX view, proj, vp;
        dev->device->GetTransform(D3DTS_VIEW, &view);
        dev->device->GetTransform(D3DTS_PROJECTION, &proj);
        D3DXMatrixMultiply(&vp, &view, &proj);
        const float cx = x * vp._11 + y * vp._21 + z * vp._31 + vp._41;
        const float cy = x * vp._12 + y * vp._22 + z * vp._32 + vp._42;
        const float cw = x * vp._14 + y * vp._24 + z * vp._34 + vp._44;
        *sx = 0.5f + 0.5f * cx / cw;
        *sy = 0.5f - 0.5f * cy / cw;
    }

    // Sum of the three colour bytes, 0 to 765; the fourth byte of the pixel is left out.
    static int Brightness(const uint8_t* p) { return p[0] + p[1] + p[2]; }

    static RaceTestDevice* dev;
    std::unique_ptr<TestTerra> terra;
    std::unique_ptr<TNode_GameLogic> gl;
    CCar saved[4];
};

// Being inline lets several test files include this header without defining the pointer twice.
inline RaceTestDevice* RaceDraw::dev = nullptr;

}  // namespace racedraw
