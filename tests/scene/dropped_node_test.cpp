// A node the scene reader drops because its body was cut off leaves the meshes
// that other nodes hold loaded and drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "SceneTestDevice.h"
#include "SceneTestKinds.h"
#include "engine/MeshManager.h"
#include "scene/TNode_EMD.h"
#include "scene/TScene.h"

namespace {

int DrawnTriangles(IDirect3DDevice8* d, TNode& node) {
    D3DXMATRIX view, proj;
    D3DXVECTOR3 eye(0, 3, -12), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.8f, 4.0f / 3.0f, 0.5f, 100.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    g_Scene.drawnCount = 0;
    node.Update(0.0f);
    d->BeginScene();
    node.Render(d);
    d->EndScene();
    return g_Scene.drawnCount;
}

}  // namespace

TEST(DroppedNode, LeavesTheMeshOfAnotherNodeDrawing) {
    if (!std::filesystem::exists(std::string(VD_BUILD_DIR) + "/Meshes/Crate.emd")) GTEST_SKIP() << "no content";
    SceneTestDevice dev(160, 120);
    if (!dev.device) GTEST_SKIP() << "no device";
    const char* kNode = "EMD a Begin 1 0 0 0 1 0 0 0 1 0 0 0 2 ";
    struct Case {
        const char* what;
        const char* mesh;  // of the whole node
        const char* cut;   // the damaged node, where the file ends
    };
    const Case cases[] = {
        {"cut after the mesh name", "\"Crate.emd\"", "EMD b Begin 1 0 0 0 1 0 0 0 1 0 0 0 2 \"Crate.emd\""},
        {"cut after Begin (the node's first mesh)", "\"Sphere.EMD\"", "EMD b Begin"},
        {"cut inside the numbers", "\"Sphere.EMD\"", "EMD b Begin 1 0 0"},
    };
    for (const Case& c : cases) {
        ResetScene();
        g_Scene.Clear();
        std::istringstream in(std::string("2\nS Begin ") + kNode + c.mesh + " End " + c.cut);
        EXPECT_FALSE(g_Scene.ReadScene(in)) << c.what;
        ASSERT_EQ(g_Scene.sceneObjects.children.size(), 1u) << c.what;
        auto* a = static_cast<TNode_EMD*>(g_Scene.sceneObjects.children[0]);
        ASSERT_GE(a->mesh.index, 0) << c.what;
        EXPECT_EQ(g_MeshManager.entries[a->mesh.index].loaded, 1) << c.what;
        EXPECT_GT(DrawnTriangles(dev.device, *a), 0) << c.what;
        g_Scene.Clear();
        g_MeshManager.ReleaseAll();
    }
}
