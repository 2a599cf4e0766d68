// Bitmap font: the widths file, glyph selection and the quads of a text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Font.h"
#include "tests/engine/fake_device.h"
#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Writes small widths and description files into a scratch folder, loads them with CFont and
// checks the resulting tables, glyph numbers and quads. Widths stores a text and returns its path,
// which Init passes on together with one fixed font layout, so the expected numbers in all tests
// rest on that layout. GlyphOf, LayoutGlyph and TextWidth work on the loaded data and need no
// device. The last test draws through fake::Device by way of the global g_BufferManager and puts
// the former device back at its end.
class FontFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch.Dir();
    }
    std::string Widths(const std::string& text)
    {
        fs::path p = dir / "FontWidth.ini";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // Init reads it. A second call in the same test overwrites the first file.
        std::ofstream(p) << text;
        return p.string();
    }
    void Init(CFont& f, const std::string& path)
    {
        // A 512 x 256 texture with cells of 32 x 32 has 16 columns and 8 rows, which makes the 128
        // glyphs.
        f.Init(128, 32, 32, 512, 256, 0.95f, "Font.tga", 0.8f, path.c_str());
    }
    testdir::ScratchFolder scratch;
    fs::path dir;
};

std::string FullWidthsFile(int width)
{
    std::string s;
    // Entries run from code 32 to 159, eight to a line. A width of 30 fills the 32-texel cell once
    // the two extra texels are added.
    for (int i = 0; i < 128; ++i)
        s += std::to_string(i + 32) + "=" + std::to_string(width) + (i % 8 == 7 ? "\n" : " ");
    return s;
}

} // namespace

TEST_F(FontFixture, WidthsAreReadPlusTwoAndHeldToTheCell)
{
    // The two texels are added before the limits apply: -1 gives 1, -7 gives -5 and so 0, and 31
    // gives 33 and so 32. A width of 0 still becomes 2, while an unreadable entry stays at 0.
    std::string text = "32=10 33=30 34=31 35=-7 36=-1 37=500 38=x 39 40=0 ";
    for (int i = 9; i < 128; ++i)
        text += std::to_string(i + 32) + "=20 ";
    CFont f;
    Init(f, Widths(text));
    EXPECT_EQ(f.widths[0], 12);  // the blank
    EXPECT_EQ(f.widths[1], 32);
    EXPECT_EQ(f.widths[2], 32);
    EXPECT_EQ(f.widths[3], 0);   // below 0 is 0
    EXPECT_EQ(f.widths[4], 1);
    EXPECT_EQ(f.widths[5], 32);
    EXPECT_EQ(f.widths[6], 0);   // not "%i=%i": 0
    EXPECT_EQ(f.widths[7], 0);
    EXPECT_EQ(f.widths[8], 2);
    EXPECT_EQ(f.widths[9], 22);
    EXPECT_EQ(f.widths[127], 22);
    for (int i = 128; i < 256; ++i)
        ASSERT_EQ(f.widths[i], 0);
    EXPECT_STREQ(f.texture.name, "Font.tga");
    EXPECT_EQ(f.texture.index, -1);
    EXPECT_EQ((int)f.vertexBuffer, -1);
}

TEST_F(FontFixture, ShortOrMissingWidthsFile)
{
    CFont f;
    Init(f, Widths("32=10 33=11"));
    EXPECT_EQ(f.widths[0], 12);
    EXPECT_EQ(f.widths[1], 13);
    for (int i = 2; i < 128; ++i)
        ASSERT_EQ(f.widths[i], 0) << i;

    // A missing file leaves the widths as they were.
    Init(f, (dir / "none.ini").string());
    EXPECT_EQ(f.widths[0], 12);
    // As Init leaves the widths alone when the file is missing, the zero seen here comes from the
    // new object itself.
    CFont fresh;
    Init(fresh, (dir / "none.ini").string());
    EXPECT_EQ(fresh.widths[0], 0);
}

TEST_F(FontFixture, GlyphChoice)
{
    CFont f;
    Init(f, Widths(FullWidthsFile(30)));
    EXPECT_EQ(f.GlyphOf(' '), 0);
    // The glyph is the character code less 32: 'A' is 65 - 32 = 33. Control characters fall below
    // that range and become the blank.
    EXPECT_EQ(f.GlyphOf('A'), 33);
    EXPECT_EQ(f.GlyphOf('~'), 94);
    EXPECT_EQ(f.GlyphOf('\n'), 0);
    EXPECT_EQ(f.GlyphOf((char)0xE0), 0);  // the blank stand-in of the name files
    EXPECT_EQ(f.GlyphOf((char)0xFF), 0);
    f.glyphCount = 40;
    // 'z' would be glyph 90, past the 40 that are left, and is replaced by 31, the question mark
    // (63 - 32).
    EXPECT_EQ(f.GlyphOf('z'), 31);
}

TEST_F(FontFixture, QuadsOfAShortText)
{
    std::string text = "32=6 ";
    for (int i = 1; i < 128; ++i)
        text += std::to_string(i + 32) + "=" + std::to_string(i == 33 ? 14 : 30) + " ";
    CFont f;
    Init(f, Widths(text));

    // "A A" at (0.1, 0.2), glyphs 0.05 high.
    const char* s = "A A";
    const float h = 0.05f;
    float pen = 0.1f;
    CFont::GlyphQuad q[3];
    // LayoutGlyph fills the quad and returns the advance, which is the glyph's width times the
    // spacing of 0.95.
    for (int i = 0; i < 3; ++i)
        pen += f.LayoutGlyph(f.GlyphOf(s[i]), pen, 0.2f, h, q[i]);

    // This gives 0.02 for 'A' and 0.01 for the blank, so the quads start at 0.1, 0.119 and 0.1285.
    const float wA = 16.0f * h * 0.8f / 32.0f;  // 14 + 2 texels
    const float wBlank = 8.0f * h * 0.8f / 32.0f;
    EXPECT_FLOAT_EQ(q[0].x, 0.1f);
    EXPECT_FLOAT_EQ(q[0].y, 0.2f);
    EXPECT_FLOAT_EQ(q[0].w, wA);
    EXPECT_FLOAT_EQ(q[0].h, h);
    EXPECT_FLOAT_EQ(q[1].x, 0.1f + wA * 0.95f);
    EXPECT_FLOAT_EQ(q[1].w, wBlank);
    EXPECT_FLOAT_EQ(q[2].x, 0.1f + (wA + wBlank) * 0.95f);
    EXPECT_FLOAT_EQ(pen, 0.1f + (2 * wA + wBlank) * 0.95f);
    // The last glyph counts with its full width, not its advance: 0.0285 + 0.02 = 0.0485, whereas
    // the pen has moved 0.0475.
    EXPECT_FLOAT_EQ(f.TextWidth(s, h), (wA + wBlank) * 0.95f + wA);

    // 'A' is glyph 33: row 2, column 1 of a 16-wide grid; its 16 texels centred in the cell.
    EXPECT_FLOAT_EQ(q[0].u0, 1.5f * 0.0625f - 8.0f / 512.0f);
    // A column is 1/16 = 0.0625 wide, so the centre of column 1 is 0.09375, with 8 texels on
    // either side. Rows are 1/8 = 0.125 high.
    EXPECT_FLOAT_EQ(q[0].u1, 1.5f * 0.0625f + 8.0f / 512.0f);
    EXPECT_FLOAT_EQ(q[0].v0, 2 * 0.125f);
    EXPECT_FLOAT_EQ(q[0].v1, 3 * 0.125f);
    EXPECT_FLOAT_EQ(q[1].v0, 0.0f);

    // A full-width glyph is 0.8 h wide.
    CFont::GlyphQuad full;
    f.LayoutGlyph(f.GlyphOf('B'), 0.0f, 0.0f, h, full);
    EXPECT_FLOAT_EQ(full.w, 0.8f * h);
    EXPECT_FLOAT_EQ(f.TextWidth("", h), 0.0f);
}

TEST_F(FontFixture, DrawWithoutTextureOrDeviceDoesNothing)
{
    CFont f;
    Init(f, Widths(FullWidthsFile(30)));
    // After Init the texture index and the vertex buffer are still -1, so each of these calls has
    // to return before it touches a device.
    f.Draw("text", 0.0f, 0.0f, 0.1f, 0xFFFFFFFF);
    f.Draw(nullptr, 0.0f, 0.0f, 0.1f, 0xFFFFFFFF);
    f.DrawClipped("text", 0, 0, 1, 1, 0, 0, 0.1f, 0xFFFFFFFF);
    SUCCEED();
}

TEST_F(FontFixture, DescriptionFile)
{
    fs::path p = dir / "font.txt";
    // The first line gives the texture name without its quotes, the second is passed over, and the
    // third holds glyph count, cell width, cell height and spacing.
    std::ofstream(p) << "\"Other.tga\"\nskipped line\n64 16 16 0.9\n";
    CFont f;
    EXPECT_TRUE(f.ReadFontFile(p.string().c_str()));
    EXPECT_STREQ(f.texture.name, "Other.tga");
    EXPECT_EQ(f.glyphCount, 64);
    EXPECT_EQ(f.cellWidth, 16);
    EXPECT_EQ(f.cellHeight, 16);
    EXPECT_FLOAT_EQ(f.spacing, 0.9f);
    EXPECT_FALSE(f.ReadFontFile((dir / "none.txt").string().c_str()));
}

TEST_F(FontFixture, DrawWritesOneStripPerCharacter)
{
    fake::Device device;
    // The fake device is a local variable, so the manager must get its former pointer back before
    // this test returns.
    IDirect3DDevice8* saved = g_BufferManager.device;
    g_BufferManager.SetDevice(&device, nullptr);  // 800 x 600 viewport
    CFont f;
    Init(f, Widths(FullWidthsFile(30)));
    f.CreateResources(&device);
    ASSERT_NE((int)f.vertexBuffer, -1);
    f.texture.index = 0;  // as if the texture had loaded

    f.Draw("", 0.1f, 0.2f, 0.05f, 0xFF00FF00);
    EXPECT_TRUE(device.draws.empty());
    f.Draw("Hi!", 0.1f, 0.2f, 0.05f, 0xFF00FF00);
    ASSERT_EQ(device.draws.size(), 3u);
    for (const fake::Draw& d : device.draws) {
        EXPECT_EQ(d.type, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(d.primitives, 2u);
        // Every glyph is drawn from the start of the same buffer, so only the last one can be
        // inspected afterwards.
        EXPECT_EQ(d.start, 0u);
        EXPECT_EQ(d.fvf, (DWORD)FVF_SCREENVERTEX);
    }
    // The buffer holds the last glyph: "!" after two full-width glyphs.
    auto* vb = static_cast<fake::VertexBuffer*>(g_BufferManager.vbSlots[(int)f.vertexBuffer].vb);
    const ScreenVertex* v = reinterpret_cast<const ScreenVertex*>(vb->bytes.data());
    const float w = 0.8f * 0.05f;
    // The third glyph starts at 800 * (0.1 + 0.076) = 140.8. Vertex 0 is the bottom left corner, 1
    // the top left and 2 the bottom right, with y at 120 above and 150 below.
    EXPECT_NEAR(v[1].x, 800.0f * (0.1f + 2 * w * 0.95f), 1e-3);
    EXPECT_NEAR(v[1].y, 600.0f * 0.2f, 1e-3);
    EXPECT_NEAR(v[0].y, 600.0f * 0.25f, 1e-3);
    EXPECT_NEAR(v[2].x - v[0].x, 800.0f * w, 1e-3);
    EXPECT_EQ(v[0].diffuse, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(v[0].z, 0.99f);
    EXPECT_FLOAT_EQ(v[0].rhw, 0.5f);
    // Glyph 1 ('!'): row 0, column 1.
    EXPECT_FLOAT_EQ(v[1].u, 1.5f * 0.0625f - 16.0f / 512.0f);
    EXPECT_FLOAT_EQ(v[1].v, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.125f);
    // Released while the fake device still exists, because the buffer adds to the device's counter
    // when it is destroyed.
    g_BufferManager.ReleaseVB(f.vertexBuffer);
    g_BufferManager.device = saved;
}
