/*
 * Clears to dark blue, draws a red quad on top and presents the frame, checking one pixel outside
 * the quad and one inside.
 */
#include "tests/d3d8/D3D8Fixture.h"

using namespace d3d8test;

TEST_F(D3D8Test, ClearAndQuad)
{
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000080, 1.0f, 0), D3D_OK);
    FlatStates();
    ScreenQuad(16, 16, 48, 48, 0xffff0000);
    Grab();
    SaveFrame("smoke");
    EXPECT_TRUE(PixelIs(5, 5, {0, 0, 128, 255}));
    EXPECT_TRUE(PixelIs(30, 30, {255, 0, 0, 255}));
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}
