// "Data/GUI/GUI.txt": every dialog of the game and its controls, laid out on
// the 1024 x 768 grid. Dialogs are placed by the screens (centred across, at
// their own height); the boxes the front end draws into at fixed pixels (the
// track maps, the car showcase, the profile name-confirm boxes) are framed
// here at those pixels. Pictures that the code sets are named "none".
#include <cstdio>
#include <string>

#include "tools/content/ContentCommon.h"
#include "tools/content/GuiLayout.h"
#include "tools/content/Modules.h"

namespace content {

namespace {

// Where the front end draws its pictures and reads its confirm boxes.
struct Box {
    // The same struct serves two coordinate systems. The constants below hold screen pixels, while
    // the boxes passed to a Dialog's Static, Button and Slider are relative to its client area.
    // Dialog::At turns the first into the second.
    float x, y, w, h;
};
// Shared by the car, track, tournament and stage dialogs. Their windows differ in size or
// position, so each gets other client coordinates for this one screen rectangle and has to go
// through At.
const Box kMapBox = {411, 355.5f, 207, 184};
const Box kTopTenMapBox = {204, 375.5f, 204, 184};
// Slots count from 1: slot 1 starts at y = 360 and slot 5 at 360 + 40 * 4 = 520. The 40 pixel step
// leaves 14 pixels between boxes 26 high.
Box ConfirmBox(int slot) { return {665, 360.0f + 40 * (slot - 1), 100, 26}; }

// Window buttons sit this far above their window's bottom edge.
const float kWinButtonRise = 0.045f * 768;
// Two pixels less than the 40 pixel spinner arrows, which is why Spinner shifts its caption button
// down by one.
const float kRowHeight = 38;

// %g keeps six significant digits and drops trailing zeros, so 355.5 is written as 355.5 and 640
// as plain 640. That is enough for layout coordinates, and the result fits the buffer easily.
std::string Num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Writes one window block. Control positions are given either in the
// window's client area or, for the fixed boxes, in screen pixels (At).
class Dialog {
public:
    // top: the y the screens place the dialog at, in pixels.
    Dialog(std::string& out, const char* name, float w, float h, float top, const char* caption)
        : out_(out), w_(w), h_(h), left_(512 - w / 2), top_(top) {
        // The header goes out at construction and the matching end only in the destructor, so the
        // controls written in between fall inside the block. The x is derived from the width
        // alone: w = 640 gives 512 - 320 = 192.
        out_ += std::string("Window ") + name + " " + Num(left_) + " " + Num(top_) + " " + Num(w) + " " + Num(h) +
                " " + Quote(caption) + "\r\nbegin\r\n";
    }
    // A dialog centred on an anchor: the screens put its top at anchor - h / 2.
    static float Centred(float anchor, float h) { return anchor * 768 - h / 2; }
    // Closes the block when the object leaves scope. Two dialogs on the same string must therefore
    // not be alive together, or their blocks would interleave; this is why each dialog below has
    // its own braces or function.
    ~Dialog() { out_ += "end\r\n\r\n"; }

    // The width that controls can use, without both side margins: a 640 pixel window leaves 640 -
    // 16 - 16 = 608.
    float ClientWidth() const { return w_ - kClientLeft - kClientRight; }
    float ClientHeight() const { return h_ - kClientTop - kClientBottom; }
    // A screen-pixel box in client coordinates.
    Box At(const Box& b) const { return {b.x - left_ - kClientLeft, b.y - top_ - kClientTop, b.w, b.h}; }

    // The three flags after the box are centred, framed and has-picture. The picture name is
    // written only when the last flag is 1, so the number of fields varies, while the quoted text
    // closes the line in either case. A null picture means none; text must not be null.
    void Static(const char* name, Box b, bool centred, bool framed, const char* picture, const char* text) {
        Line("Static", name, b);
        out_ += std::string(" ") + (centred ? "1" : "0") + " " + (framed ? "1" : "0") + " " + (picture ? "1" : "0");
        if (picture) out_ += " " + Quote(picture);
        out_ += " " + Quote(text) + "\r\n";
    }
    void Text(const char* name, Box b, const char* text) { Static(name, b, true, false, nullptr, text); }
    void Picture(const char* name, Box b, const char* file) { Static(name, b, false, false, file, ""); }
    void Frame(const char* name, Box b) { Static(name, b, false, true, nullptr, ""); }
    // Style 0 is a captioned button, 1 the previous arrow and 2 the next arrow, as Spinner uses
    // them. The number is written to the file unchanged.
    void Button(const char* name, Box b, bool centred, int style, const char* text) {
        Line("Button", name, b);
        out_ += std::string(" ") + (centred ? "1" : "0") + " " + std::to_string(style) + " " + Quote(text) + "\r\n";
    }
    // Window buttons: x from the window's left edge; y is where it ends up.
    void WinButton(const char* name, float x, float w, const char* text) {
        // Unlike the other controls, x and y here count from the window's corner and not from the
        // client area. With h = 400 the button's top is 400 - 34.56 = 365.44, which puts most of
        // it over the bottom margin.
        Line("WinButton", name, {x, h_ - kWinButtonRise, w, 28});
        out_ += " " + Quote(text) + "\r\n";
    }
    // Two window buttons, Back on the left and the other on the right.
    void BackAndOk(const char* back, const char* backText, const char* ok, const char* okText) {
        // Both buttons keep 24 pixels from their window edge, so the window must be wider than 24
        // + 150 + 150 + 24 = 348 pixels or they meet. The narrowest caller is 460 wide.
        WinButton(back, 24, 150, backText);
        WinButton(ok, w_ - 24 - 150, 150, okText);
    }
    void Slider(const char* name, Box b) {
        // The height in the box is ignored and replaced by the thumb's height, so callers pass 0
        // there.
        Line("Slider", name, {b.x, b.y, b.w, (float)kSliderHeight});
        out_ += " \"\"\r\n";
    }
    // previous arrow, caption button, next arrow across the client width at y.
    void Spinner(const char* prev, const char* value, const char* next, float x, float y, float w,
                 const char* text) {
        // Arrows are 40 wide with a gap of 8 to the caption button, hence the 48 and 96. For x = 8
        // and w = 592 the arrow covers 8 to 48, the caption 56 to 552 and the next arrow 560 to
        // 600. The width must exceed 96.
        Button(prev, {x, y, 40, 40}, false, 1, "");
        Button(value, {x + 48, y + 1, w - 96, kRowHeight}, true, 0, text);
        Button(next, {x + w - 40, y, 40, 40}, false, 2, "");
    }

private:
    // Nothing is escaped, so names and captions must not contain a double quote themselves.
    static std::string Quote(const char* text) { return std::string("\"") + text + "\""; }
    // Writes the part common to the control kinds and leaves the line open; the caller adds its
    // own fields and the line end.
    void Line(const char* kind, const char* name, Box b) {
        out_ += std::string("  ") + kind + " " + name + " " + Num(b.x) + " " + Num(b.y) + " " + Num(b.w) + " " +
                Num(b.h);
    }

    // Refers to the caller's string, which must outlive the dialog because the destructor still
    // appends to it.
    std::string& out_;
    float w_, h_, left_, top_;
};

// A frame of a few pixels round a picture box.
Box Around(const Box& b, float by) { return {b.x - by, b.y - by, b.w + 2 * by, b.h + 2 * by}; }

// Main menu and game selection: backdrops that fill the screen (fitted with
// their margins, so their client area is the screen); buttons on the left,
// the slideshow on the right.
void Backdrop(std::string& out, const char* name, const char* caption, const char* shot, const char* shot2,
              const char* const (*buttons)[2], int count, const char* extra) {
    // The width of 1056 gives a left edge of 512 - 528 = -16, and the top is -52, so the client
    // origin lands on screen pixel (0, 0) and the coordinates below are screen pixels.
    Dialog d(out, name, 1024 + kClientLeft + kClientRight, 768 + kClientTop + kClientBottom,
             -(float)kClientTop, caption);
    // The box is half the 1024 x 256 logo in both directions, which keeps its proportions. The
    // temporary name string lives until the call returns, and by then its text has been copied
    // into the output.
    d.Picture((std::string(name) + "_Logo").c_str(), {40, 34, 512, 128}, "gui_logo.tga");
    const Box shotBox = {460, 200, 520, 390};
    d.Frame((std::string(name) + "_ShotFrame").c_str(), Around(shotBox, 6));
    // Both pictures get exactly the same box, so one can replace the other without a shift inside
    // the frame.
    d.Picture(shot, shotBox, "none");
    d.Picture(shot2, shotBox, "none");
    float y = 236;
    // Buttons 46 high at a step of 58 leave gaps of 12. Six of them end at 236 + 5 * 58 + 46 =
    // 572, well above the footer at 720.
    for (int i = 0; i < count; ++i, y += 58) d.Button(buttons[i][0], {72, y, 320, 46}, true, 0, buttons[i][1]);
    // The optional line sits under the slideshow with the same left edge and width; a null name
    // leaves it out.
    if (extra) d.Static(extra, {460, 616, 520, 36}, true, false, nullptr, "");
    d.Text((std::string(name) + "_Footer").c_str(), {0, 720, 1024, 30}, "Valdrift  -  a racing game");
}

}  // namespace

void WriteGuiDescription() {
    // Collects the whole file in memory. Each block below appends one finished window, and the
    // text is written once at the end.
    std::string o;

    {  // The splash: two pictures the code sets, the title, the prompt.
        Dialog d(o, "IDD_Splash", 1024 + kClientLeft + kClientRight, 768 + kClientTop + kClientBottom,
                 -(float)kClientTop, "Valdrift");
        d.Picture("IDSP_SS", {0, 0, 1024, 768}, "none");
        d.Picture("IDSP_SS2", {0, 0, 1024, 768}, "none");
        d.Picture("IDSP_Splash", {112, 230, 800, 200}, "gui_logo.tga");
        d.Text("IDSP_Anykey", {0, 600, 1024, 40}, "Press any key");
    }
    {
        const char* const buttons[][2] = {{"IDM_Start", "Start Game"}, {"IDM_Options", "Options"},
                                          {"IDM_TopScores", "Top Racers"}, {"IDM_Help", "Help"},
                                          {"IDM_Credits", "Credits"}, {"IDM_Exit", "Exit"}};
        // The array reaches Backdrop as a bare pointer, so the count is given by hand and must
        // match the number of rows above.
        Backdrop(o, "IDD_Main", "Main Menu", "IDM_ScreenShot", "IDM_ScreenShot2", buttons, 6, nullptr);
    }
    {
        const char* const buttons[][2] = {{"IDGS_Quick", "Quick Race"}, {"IDGS_Tour", "Tournament"},
                                          {"IDGS_Main", "Main Menu"}, {"IDGS_Exit", "Exit"}};
        Backdrop(o, "IDD_GameSelect", "Game Select", "IDGS_ScreenShot", "IDGS_ScreenShot2", buttons, 4,
                 "IDGS_User");
    }
    {
        const float w = 640, h = 400;
        // The height goes in twice, as the window's size and for the centring, and both must
        // agree. Here the top is 0.645 * 768 - 200 = 295.36.
        Dialog d(o, "IDD_Options", w, h, Dialog::Centred(0.645f, h), "Options");
        d.Button("IDO_Resolution", {8, 6, 592, kRowHeight}, false, 0, "Resolution");
        d.Button("IDO_Fullscreen", {8, 50, 592, kRowHeight}, false, 0, "Fullscreen");
        const char* const rows[][3] = {{"IDO_Brightness", "IDO_TrBright", "Brightness"},
                                       {"IDO_GraphicDet", "IDO_TrGrDet", "Graphic Detail"},
                                       {"IDO_Sound", "IDO_TrSound", "Sound Volume"},
                                       {"IDO_Music", "IDO_TrMusic", "Music Volume"}};
        float y = 104;
        for (const auto& r : rows) {
            d.Button(r[0], {8, y, 290, kRowHeight}, false, 0, r[2]);
            // The offset centres the slider on its button: (38 - 24) / 2 = 7 pixels down.
            d.Slider(r[1], {318, y + (kRowHeight - kSliderHeight) / 2, 274, 0});
            y += 44;
        }
        d.BackAndOk("IDO_Back", "Back", "IDO_Apply", "Apply");
    }
    {
        const float w = 640, h = 420;
        Dialog d(o, "IDD_Help", w, h, 0.355f * 768, "Help");
        const char* lines[] = {
            "Race against up to three computer drivers.",
            "Up arrow: accelerate          Down arrow: brake, reverse",
            "Left and right arrows: steer          Space: brake",
            "R: back on the road          C: next camera",
            "Escape: pause the race, or leave a screen",
            "In the menus: arrows to move, Enter to choose,",
            "left and right mouse buttons to step a choice.",
        };
        float y = 10;
        int n = 0;
        for (const char* line : lines) {
            // Names count from 1, so adding or removing a line of text renumbers the controls
            // after it.
            std::string name = "IDH_Line" + std::to_string(++n);
            d.Static(name.c_str(), {12, y, d.ClientWidth() - 24, 30}, false, false, nullptr, line);
            y += 40;
        }
        // Centred with the full window width, not ClientWidth, because window buttons count from
        // the window's edge: (640 - 150) / 2 = 245.
        d.WinButton("IDH_Back", (w - 150) / 2, 150, "Back");
    }
    {
        const float w = 640, h = 440;
        Dialog d(o, "IDD_Credits", w, h, Dialog::Centred(0.6275f, h), "Credits");
        d.Frame("IDC_Frame", {8, 8, 212, 292});
        d.Picture("IDC_Static0", {12, 12, 204, 284}, "none");
        const char* lines[] = {"Valdrift", "Programming, art, sound and music:", "the Valdrift team",
                               "Made with free tools.", "Thank you for playing!"};
        float y = 40;
        int n = 0;
        for (const char* line : lines) {
            std::string name = "IDC_Line" + std::to_string(++n);
            // The text starts 12 pixels right of the frame, which ends at 220. Its width of 608 -
            // 240 = 368 brings it to 600, leaving 8 pixels at the right.
            d.Text(name.c_str(), {232, y, d.ClientWidth() - 240, 30}, line);
            y += 48;
        }
        d.WinButton("IDC_Back", (w - 150) / 2, 150, "Back");
    }
    {  // The showcase car turns in the middle; the locked mark lies over the map box.
        const float w = 640, h = 520;
        Dialog d(o, "IDD_CarSel", w, h, Dialog::Centred(0.645f, h), "Choose Your Car");
        d.Spinner("IDCS_PrevCar", "IDCS_CarName", "IDCS_NextCar", 8, 6, d.ClientWidth() - 16, "Car");
        // With the window at (192, 235.36), the screen box becomes (411 - 192 - 16, 355.5 - 235.36
        // - 52) = (203, 68.14). It is used only to start the rating rows below the picture, at
        // 68.14 + 184 + 18 = 270.14.
        Box map = d.At(kMapBox);
        const float rowsY = map.y + map.h + 18;
        const char* const ratings[][3] = {{"IDCS_LSpeed", "IDCS_SLCarSpeed", "Speed"},
                                          {"IDCS_LAccel", "IDCS_SLCarAccel", "Acceleration"},
                                          {"IDCS_LHandle", "IDCS_SLCarHandle", "Handling"},
                                          {"IDCS_LMass", "IDCS_SLCarMass", "Mass"}};
        for (int i = 0; i < 4; ++i) {
            // Fills a grid of two columns, row by row: i % 2 picks the column and the integer
            // division i / 2 the row. Mass, i = 3, lands at x = 308, one row down.
            float x = 8 + (i % 2) * 300, y = rowsY + (i / 2) * 40;
            d.Static(ratings[i][0], {x, y + 4, 130, 30}, false, false, nullptr, ratings[i][2]);
            d.Slider(ratings[i][1], {x + 130, y + 8, 150, 0});
        }
        d.BackAndOk("IDCS_Back", "Back", "IDCS_Cont", "Continue");
    }
    {
        const float w = 600, h = 500;
        Dialog d(o, "IDD_TrackSel", w, h, Dialog::Centred(0.645f, h), "Choose The Track");
        Box map = d.At(kMapBox);
        d.Spinner("IDTS_PrevTrack", "IDTS_TrackName", "IDTS_NextTrack", 8, 6, d.ClientWidth() - 16, "Track");
        d.Frame("IDTS_MapFrame", Around(map, 5));
        // Two equal columns with 8 pixels at the left, between and at the right: (568 - 24) / 2 =
        // 272, so they cover 8 to 280 and 288 to 560.
        const float y0 = map.y + map.h + 14, cw = (d.ClientWidth() - 24) / 2;
        d.Button("IDTS_Direction", {8, y0, cw, kRowHeight}, true, 0, "Direction: Forward");
        d.Button("IDTS_LapsNum", {16 + cw, y0, cw, kRowHeight}, true, 0, "Num of Laps: 4");
        d.Button("IDTS_AINum", {8, y0 + 46, cw, kRowHeight}, true, 0, "Opponents:  3");
        d.Button("IDTS_AIStr", {16 + cw, y0 + 46, cw, kRowHeight}, true, 0, "Difficulty: Medium");
        d.BackAndOk("IDTS_Back", "Back", "IDTS_Cont", "Race!");
    }
    {
        const float w = 460, h = 200;
        Dialog d(o, "IDD_QuitMenu", w, h, Dialog::Centred(0.52f, h), "Exit");
        d.Text("IDQM_Text", {0, 28, d.ClientWidth(), 40}, "Do you really want to quit?");
        d.BackAndOk("IDQM_No", "No", "IDQM_Yes", "Yes");
    }
    {  // Slot rows line up with the name-confirm boxes the keyboard handling reads.
        const float w = 560, h = 380;
        Dialog d(o, "IDD_PlayerSelect", w, h, Dialog::Centred(0.585f, h), "Choose A Player");
        d.Text("IDPS_Text", {0, 6, d.ClientWidth(), 30}, "Pick your profile or make a new one");
        for (int n = 1; n <= 5; ++n) {
            // At cancels out the window's own position, so the box stays at its screen pixels if
            // the dialog is resized or moved, provided the screens place it at the same top as
            // given here.
            Box ok = d.At(ConfirmBox(n));
            std::string s = std::to_string(n);
            d.Button(("IDPS_PLSEL" + s).c_str(), {8, ok.y - 2, ok.x - 16, ok.h + 4}, false, 0, "New Player");
            // Delete and OK occupy the same place at the end of the row. OK keeps the exact
            // confirm box, while Delete is 2 pixels taller above and below, like the player button
            // to its left.
            d.Button(("IDPS_DelPL" + s).c_str(), {ok.x, ok.y - 2, ok.w, ok.h + 4}, true, 0, "Delete");
            d.Button(("IDPS_OkPL" + s).c_str(), ok, true, 0, "OK");
        }
        d.WinButton("IDPS_Back", (w - 150) / 2, 150, "Back");
    }
    {
        const float w = 480, h = 220;
        Dialog d(o, "IDD_DelProfile", w, h, 0.355f * 768, "Delete Player");
        d.Text("IDDP_Text", {0, 20, d.ClientWidth(), 40}, "Delete this player for good?");
        // Centres the pair of buttons with their gap: (448 - 320 - 24) / 2 = 52 pixels remain on
        // either side.
        float bw = 160, gap = 24, x0 = (d.ClientWidth() - 2 * bw - gap) / 2;
        d.Button("IDDP_Yes", {x0, 84, bw, 42}, true, 0, "Yes");
        d.Button("IDDP_No", {x0 + bw + gap, 84, bw, 42}, true, 0, "No");
    }
    {
        const float w = 500, h = 240;
        Dialog d(o, "IDD_ContTour", w, h, Dialog::Centred(0.52f, h), "Tournament");
        d.Text("IDCT_Text", {0, 10, d.ClientWidth(), 36}, "A tournament is in progress.");
        float bw = 200, gap = 20, x0 = (d.ClientWidth() - 2 * bw - gap) / 2;
        d.Button("IDCT_Cont", {x0, 64, bw, 44}, true, 0, "Continue It");
        d.Button("IDCT_New", {x0 + bw + gap, 64, bw, 44}, true, 0, "Start New");
        d.WinButton("IDCT_Back", (w - 150) / 2, 150, "Back");
    }
    {
        const float w = 500, h = 240;
        Dialog d(o, "IDD_SelTourDifficulty", w, h, Dialog::Centred(0.52f, h), "Difficulty");
        d.Text("IDSTD_Text", {0, 10, d.ClientWidth(), 36}, "How hard shall the tournament be?");
        float bw = 200, gap = 20, x0 = (d.ClientWidth() - 2 * bw - gap) / 2;
        d.Button("IDSTD_Normal", {x0, 64, bw, 44}, true, 0, "Normal");
        d.Button("IDSTD_Harcore", {x0 + bw + gap, 64, bw, 44}, true, 0, "Hardcore");
        d.WinButton("IDSTD_Back", (w - 150) / 2, 150, "Back");
    }
    {  // The stage preview cross-fades in the map box.
        const float w = 600, h = 500;
        Dialog d(o, "IDD_TourSel", w, h, Dialog::Centred(0.645f, h), "Choose The Tournament");
        Box map = d.At(kMapBox);
        d.Spinner("IDTSL_PrevTour", "IDTSL_TourName", "IDTSL_NextTour", 8, 6, d.ClientWidth() - 16, "Tournament");
        d.Frame("IDTSL_MapFrame", Around(map, 5));
        // Window size and anchor equal those of the track selection, so the map box has the same
        // client position, y = 58.14, and the three text lines start at 254.14.
        const float y0 = map.y + map.h + 12;
        d.Text("IDTSL_TourLaps", {0, y0, d.ClientWidth(), 30}, "Number of Laps: 4");
        d.Text("IDTSL_TourTracks", {0, y0 + 32, d.ClientWidth(), 30}, "Number of Tracks:  3");
        d.Text("IDTSL_TourDif", {0, y0 + 64, d.ClientWidth(), 30}, "Difficulty: Medium");
        d.BackAndOk("IDTSL_Back", "Back", "IDTSL_Cont", "Start");
    }
    {  // Standings on the left, the stage's map in the map box, its track below.
        const float w = 700, h = 400;
        Dialog d(o, "IDD_TourTrackSel", w, h, 0.355f * 768, "Tournament Stage");
        Box map = d.At(kMapBox);
        d.Frame("IDTTS_MapFrame", Around(map, 5));
        d.Static("IDTTS_Standings", {8, 8, 200, 30}, false, false, nullptr, "Standings");
        for (int i = 1; i <= 4; ++i) {
            std::string s = std::to_string(i);
            // The rows count from 1, which leaves the first 40 pixel step to the heading: they
            // start at 48, 88, 128 and 168. The score column ends at 216, clear of the map frame,
            // which begins at 228.
            float y = 8 + 40.0f * i;
            d.Static(("IDTTS_PlName" + s).c_str(), {8, y, 160, 30}, false, false, nullptr, "-");
            d.Static(("IDTTS_PlScore" + s).c_str(), {172, y, 44, 30}, false, false, nullptr, "0");
        }
        // Reaches 60 pixels past the map on both sides, so it stays centred under it. It starts at
        // y = 226.86, below the last standings row, which ends at 198.
        d.Spinner("IDTTS_PrevTrack", "IDTTS_TrackName", "IDTTS_NextTrack", map.x - 60, map.y + map.h + 12,
                  map.w + 120, "Track");
        d.BackAndOk("IDTTS_Back", "Back", "IDTTS_Cont", "Race!");
    }
    {
        const float w = 560, h = 220;
        Dialog d(o, "IDD_Message", w, h, 0.355f * 768, "Message");
        d.Text("IDM_Label1", {0, 14, d.ClientWidth(), 36}, "Congratulations!");
        d.Text("IDM_Label2", {0, 56, d.ClientWidth(), 36}, "");
        d.WinButton("IDM_Ok", (w - 150) / 2, 150, "OK");
    }
    {
        const float w = 560, h = 380;
        Dialog d(o, "IDD_TourStat", w, h, 0.355f * 768, "Tournament Over");
        d.Text("IDTST_Label1", {0, 8, d.ClientWidth(), 34}, "");
        d.Text("IDTST_Label2", {0, 44, d.ClientWidth(), 34}, "");
        d.Frame("IDTST_Frame", {60, 90, d.ClientWidth() - 120, 176});
        for (int i = 1; i <= 4; ++i) {
            std::string s = std::to_string(i);
            // Rows start at 98, 138, 178 and 218, so the last one ends at 248, inside the frame
            // that spans 90 to 266.
            float y = 58 + 40.0f * i;
            d.Static(("IDTST_PlName" + s).c_str(), {80, y, 260, 30}, false, false, nullptr, "-");
            d.Static(("IDTST_PlScore" + s).c_str(), {d.ClientWidth() - 140, y, 60, 30}, false, false, nullptr,
                     "0");
        }
        d.WinButton("IDTST_Ok", (w - 150) / 2, 150, "OK");
    }
    {  // The track's map in the top-ten map box, the ten best laps beside it.
        const float w = 720, h = 440;
        Dialog d(o, "IDD_TopScores", w, h, 0.355f * 768, "Top Racers");
        Box map = d.At(kTopTenMapBox);
        d.Frame("IDTPS_MapFrame", Around(map, 5));
        // The 50 pixels above the map hold the 40 pixel arrows and the 5 pixel frame. The map's
        // client y is 375.5 - 272.64 - 52 = 50.86, so the spinner starts just below the client's
        // top edge.
        d.Spinner("IDTPS_PrevTrack", "IDTPS_TrackName", "IDTPS_NextTrack", map.x - 12, map.y - 50, map.w + 24,
                  "Track");
        for (int i = 1; i <= 10; ++i) {
            std::string s = std::to_string(i);
            // Rows 30 high at a step of 31 let ten fit: the last runs from 283 to 313, above the
            // Back button, whose top is at 353.44 in client coordinates.
            float y = 4 + 31.0f * (i - 1);
            d.Static(("IDTPS_Place" + s).c_str(), {map.x + map.w + 28, y, 34, 30}, false, false, nullptr,
                     (s + ".").c_str());
            d.Static(("IDTPS_PlName" + s).c_str(), {map.x + map.w + 66, y, 250, 30}, false, false, nullptr, "-");
            d.Static(("IDTPS_PlTime" + s).c_str(), {d.ClientWidth() - 110, y, 104, 30}, false, false, nullptr,
                     "0:00.00");
        }
        d.WinButton("IDTPS_Back", (w - 150) / 2, 150, "Back");
    }
    {
        const float w = 400, h = 260;
        Dialog d(o, "IDD_GameMenu", w, h, Dialog::Centred(0.5f, h), "Paused");
        // Leaves 40 pixels on either side of the buttons: 368 - 80 = 288.
        float bw = d.ClientWidth() - 80;
        d.Button("IDGM_Resume", {40, 12, bw, 44}, true, 0, "Resume");
        d.Button("IDGM_Restart", {40, 66, bw, 44}, true, 0, "Restart");
        d.Button("IDGM_Back", {40, 120, bw, 44}, true, 0, "Leave Race");
    }
    // Runs after the blocks above have closed, so every window already has its end line in the
    // string.
    WriteText("Data/GUI/GUI.txt", o);
}

// Writes the skin and the logo first, then the description that names the logo file. Both steps
// take the margins and the slider height from GuiLayout.h, so a change there needs both outputs
// written again.
void MakeGui() {
    PaintGuiSkin();
    WriteGuiDescription();
}

}  // namespace content
