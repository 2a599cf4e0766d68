/*
 * Keeps the current player's profile in g_Profile and as a text file for each slot, and runs the
 * screens that choose, name and delete one. OpenPlayerSelect looks into the slot files for names.
 * ActivateProfileSlot then loads a taken slot, or starts name entry on a free one, which
 * ConfirmProfileName ends by creating the file; both ways lead to the game select screen. fileName
 * ties g_Profile to its slot, and Save writes nothing unless it holds a valid slot name.
 */
#include "frontend/PlayerProfile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "engine/BodyTokens.h"
#include "engine/TextTokens.h"
#include "frontend/AppGlobals.h"
#include "frontend/Dialogs.h"
#include "frontend/gui/GUI_Manager.h"
#include "platform/win32/FileOpen.h"
#include "platform/win32/win32.h"
#include "race/ListTokens.h"

PlayerProfile g_Profile;

namespace {

const char kFreeSlotCaption[] = "New Player";
const char kNameCursor[] = "_";

void AddName(std::vector<NameEntry>* list, const char* name)
{
    NameEntry e;
    CopyText(e.name, sizeof e.name, name);
    list->push_back(e);
}

// Whole path of a slot file; false for anything but a slot name.
bool SlotPath(const char* file, char* out, size_t size)
{
    // Only exact slot names pass, so reads, writes and deletes stay on the slot files.
    if (!IsProfileSlotFile(file))
        return false;
    std::snprintf(out, size, "Data//Profiles//%s", file);
    return true;
}

// On failure *out is left alone, so the default that Load put there survives a missing or bad
// value.
bool ReadInt(std::istream& in, int* out)
{
    char t[kSceneTokenSize];
    long v = 0;
    if (!ReadSceneToken(in, t, sizeof t) || !ParseBodyLong(t, &v) || v < INT_MIN || v > INT_MAX)
        return false;
    *out = (int)v;
    return true;
}

bool ReadName(std::istream& in, char* out, size_t size)
{
    char t[kSceneTokenSize];
    if (!ReadSceneToken(in, t, sizeof t))
        return false;
    CopyText(out, size, t);
    return true;
}

// Names up to "End". False when the stream ended first (the names read stay).
bool ReadNameList(std::istream& in, std::vector<NameEntry>* list)
{
    // Drops the default unlocks first: the file's list replaces them and is not added to them.
    list->clear();
    char t[kSceneTokenSize];
    while (ReadSceneToken(in, t, sizeof t)) {
        if (IsListEnd(t))
            return true;
        AddName(list, t);
    }
    return false;
}

// The 33 values in file order; false at the first one missing or bad.
bool ReadValues(std::istream& in, PlayerProfile& p)
{
    if (!ReadName(in, p.name, sizeof p.name))
        return false;
    int* const before[] = {&p.cameraMode, &p.quickTrack, &p.aiStrength, &p.reserved,
                           &p.laps,       &p.direction,  &p.opponents,  &p.tourIndex};
    for (int* v : before)
        if (!ReadInt(in, v))
            return false;
    if (!ReadName(in, p.tourName, sizeof p.tourName) || !ReadInt(in, &p.tourDifficulty))
        return false;
    for (int& v : p.stageResults)
        if (!ReadInt(in, &v))
            return false;
    for (int& v : p.scores)
        if (!ReadInt(in, &v))
            return false;
    for (auto& n : p.aiNames)
        if (!ReadName(in, n, sizeof n))
            return false;
    if (!ReadInt(in, &p.quickCar) || !ReadInt(in, &p.tourCar))
        return false;
    for (int& v : p.aiCars)
        if (!ReadInt(in, &v))
            return false;
    return true;
}

int Clamp(int v, int lo, int hi)
{
    return std::max(lo, std::min(v, hi));
}

// An index into a list of `size` entries; 0 for an empty list.
int ClampIndex(int v, size_t size)
{
    // The empty case is split off because size - 1 would give an upper limit of -1. In a list of
    // 5, index 7 becomes 4.
    return size == 0 ? 0 : Clamp(v, 0, (int)size - 1);
}

// Brings values from a file into the ranges the game offers. The car, track and tour lists must be
// loaded before this runs, because an empty list turns its indices into 0.
void ClampChoices(PlayerProfile& p)
{
    p.cameraMode = Clamp(p.cameraMode, 0, 5);
    p.quickCar = ClampIndex(p.quickCar, g_CarList.size());
    p.tourCar = ClampIndex(p.tourCar, g_CarList.size());
    for (int& c : p.aiCars)
        c = ClampIndex(c, g_CarList.size());
    p.quickTrack = ClampIndex(p.quickTrack, g_TrackList.size());
    p.tourIndex = ClampIndex(p.tourIndex, g_TourList.size());
    // Integer division rounds odd counts down: 7 becomes 6, while 1 is first raised to 2.
    p.laps = Clamp(p.laps, 2, 8) / 2 * 2;  // the lap choice steps by 2
    p.aiStrength = Clamp(p.aiStrength, 0, 2);
    p.opponents = Clamp(p.opponents, 0, 3);
    p.direction = Clamp(p.direction, 0, 1);
    p.tourDifficulty = Clamp(p.tourDifficulty, 0, 1);
}

void AppendInt(std::string* out, int v)
{
    *out += std::to_string(v);
    *out += "\r\n";
}

void AppendNameList(std::string* out, const std::vector<NameEntry>& list)
{
    for (const NameEntry& e : list)
        AppendNameLine(out, e.name);
    *out += "End\r\n";
}

void SlotControl(char* out, size_t size, const char* prefix, int slot)
{
    std::snprintf(out, size, "%s%i", prefix, slot);
}

void HideNameConfirmButtons()
{
    for (int n = 1; n <= kProfileSlots; ++n) {
        char ok[32];
        SlotControl(ok, sizeof ok, "IDPS_OkPL", n);
        g_GUI.Show(ok, false);
    }
}

// Changes the controls only; the slot's file is the caller's business.
void ShowSlotAsFree(int slot)
{
    char button[32], del[32];
    SlotControl(button, sizeof button, "IDPS_PLSEL", slot);
    SlotControl(del, sizeof del, "IDPS_DelPL", slot);
    g_GUI.SetText(button, kFreeSlotCaption);
    g_GUI.Show(del, false);
}

// g_Profile must already be loaded or created, since its name is shown here.
void EnterGameSelect()
{
    g_GUI.Show("IDD_PlayerSelect", false);
    g_GUI.Show("IDD_Main", false);
    g_AppState = AppState::GameSelect;
    g_GUI.FitToParent("IDD_GameSelect", true);
    g_GUI.Show("IDD_GameSelect", true);
    g_GUI.FocusFirst("IDD_GameSelect");
    g_GUI.SetText("IDGS_User", g_Profile.name);
}

void BackToPlayerSelect()
{
    g_GUI.Show("IDD_DelProfile", false);
    g_AppState = AppState::PlayerSelect;
    g_GUI.Show("IDD_PlayerSelect", true);
    g_GUI.FocusFirst("IDD_PlayerSelect");
}

} // namespace

bool ProfileSlotFile(int slot, char* out, size_t size)
{
    if (slot < 1 || slot > kProfileSlots)
        return false;
    std::snprintf(out, size, "Slot%i", slot);
    return true;
}

// The length test admits a single digit only, and the last test ties it to kProfileSlots: with 5
// slots "Slot5" passes and "Slot6" does not.
bool IsProfileSlotFile(const char* file)
{
    return file && std::strlen(file) == 5 && std::strncmp(file, "Slot", 4) == 0 && file[4] >= '1' &&
           file[4] < '1' + kProfileSlots;
}

// Keeps a name to one token by replacing white space, so "Tour 1" is stored as "Tour", the byte
// 0xE0 and "1". Names compared with stored ones need the same form. Null gives an empty name.
void StoreNameToken(char* out, size_t size, const char* name)
{
    CopyText(out, size, name ? name : "");
    for (char* c = out; *c; ++c)
        if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n' || *c == '\v' || *c == '\f')
            *c = (char)0xE0;
}

void AppendNameLine(std::string* out, const char* name)
{
    char token[256];
    // An empty name is written as "-1", so the line still holds a token and the values after it
    // keep their places.
    StoreNameToken(token, sizeof token, name);
    *out += token[0] ? token : "-1";
    *out += "\r\n";
}

void PlayerProfile::ResetDefaults(const char* newName)
{
    // The assignment below wipes the whole object, so the slot's file name is carried across it.
    // newName is read after that and must not point into this profile.
    char keep[sizeof fileName];
    std::memcpy(keep, fileName, sizeof keep);
    *this = PlayerProfile();
    std::memcpy(fileName, keep, sizeof keep);

    StoreNameToken(name, sizeof name, newName && newName[0] ? newName : "Player");
    cameraMode = 1;
    aiStrength = 1;
    laps = 4;
    opponents = 3;
    CopyText(tourName, sizeof tourName, "-1");
    tourDifficulty = 1;
    for (int& r : stageResults)
        r = -1;
    for (auto& n : aiNames)
        CopyText(n, sizeof n, "-1");

    AddName(&unlockedCars, "Beemer");
    AddName(&unlockedCars, "Mars");
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, the 1 would become part of the escape.
    AddName(&unlockedTracks, "Countryside\xE0"
                             "1");
    AddName(&unlockedTracks, "Wild\xE0West\xE0"
                             "1");
    AddName(&unlockedTracks, "Greece");
    AddName(&unlockedTours, "Tour\xE0"
                            "1");
}

bool PlayerProfile::Create(const char* file, const char* newName)
{
    if (!IsProfileSlotFile(file))
        return false;
    // Set before the reset, which preserves it, and needed by Save. A bad slot name has already
    // returned with the profile unchanged.
    CopyText(fileName, sizeof fileName, file);
    ResetDefaults(newName);
    return Save();
}

void PlayerProfile::Read(std::istream& in)
{
    // Each part is read only if the one before it was complete. After a failure the remaining
    // fields and lists keep what they held, which for Load means the defaults.
    if (ReadValues(in, *this) && ReadNameList(in, &unlockedCars) && ReadNameList(in, &unlockedTracks))
        ReadNameList(in, &unlockedTours);
    // Runs after a partial read too, since the values that did arrive may be out of range.
    ClampChoices(*this);
}

void PlayerProfile::Load(const char* file)
{
    // Defaults come first, so a missing or short file still leaves a complete profile.
    ResetDefaults("Player");
    char path[300];
    if (!SlotPath(file, path, sizeof path)) {
        // Without a valid slot the profile stays detached, and a later Save is refused.
        ClearFileName();
        return;
    }
    CopyText(fileName, sizeof fileName, file);
    std::string text;
    if (!ReadListText(path, &text))
        return;
    std::istringstream in(text);
    Read(in);
}

// The file has no keys, only positions, so this order must match ReadValues and then the three
// lists in Read. A field inserted in the middle would shift every later value in files already
// saved.
std::string PlayerProfile::Write() const
{
    std::string out;
    AppendNameLine(&out, name);
    for (int v : {cameraMode, quickTrack, aiStrength, reserved, laps, direction, opponents, tourIndex})
        AppendInt(&out, v);
    AppendNameLine(&out, tourName);
    AppendInt(&out, tourDifficulty);
    for (int v : stageResults)
        AppendInt(&out, v);
    for (int v : scores)
        AppendInt(&out, v);
    for (const auto& n : aiNames)
        AppendNameLine(&out, n);
    AppendInt(&out, quickCar);
    AppendInt(&out, tourCar);
    for (int v : aiCars)
        AppendInt(&out, v);
    AppendNameList(&out, unlockedCars);
    AppendNameList(&out, unlockedTracks);
    AppendNameList(&out, unlockedTours);
    return out;
}

bool PlayerProfile::Save() const
{
    char path[300];
    if (!SlotPath(fileName, path, sizeof path))
        return false;
    const std::string text = Write();
    return Win32_ReplaceFileBytes(path, text.data(), text.size());
}

// Tells whether a slot is taken without touching g_Profile: false means its file could not be
// read. out is filled either way, with "-1" on failure.
bool PlayerProfile::PeekName(const char* file, char* out, size_t size)
{
    CopyText(out, size, "-1");
    char path[300];
    std::string text;
    if (!SlotPath(file, path, sizeof path) || !ReadListText(path, &text))
        return false;
    std::istringstream in(text);
    char t[kSceneTokenSize];
    // A file with no name in it still counts as taken and shows as "Player".
    CopyText(out, size, ReadSceneToken(in, t, sizeof t) ? t : "Player");
    return true;
}

void OpenPlayerSelect()
{
    g_AppState = AppState::PlayerSelect;
    OpenDialog("IDD_PlayerSelect", DialogTopForCentre("IDD_PlayerSelect", 0.585f));
    for (int n = 1; n <= kProfileSlots; ++n) {
        char file[16], shown[256], button[32], del[32];
        ProfileSlotFile(n, file, sizeof file);
        SlotControl(button, sizeof button, "IDPS_PLSEL", n);
        SlotControl(del, sizeof del, "IDPS_DelPL", n);
        // A taken slot shows its player's name even when that is "-1".
        if (PlayerProfile::PeekName(file, shown, sizeof shown)) {
            g_GUI.SetText(button, shown);
            g_GUI.Show(del, true);
        } else {
            ShowSlotAsFree(n);
        }
    }
    HideNameConfirmButtons();
    // No profile is current while one is being chosen, so a save at this point writes nothing.
    // Changes to the previous profile must be saved before this screen opens.
    g_Profile.ClearFileName();
}

void LeavePlayerSelect()
{
    g_GUI.Show("IDD_PlayerSelect", false);
    g_GUI.FocusFirst("IDD_Main");
    g_AppState = AppState::Main;
}

void ActivateProfileSlot(int slot)
{
    char file[16], button[32];
    if (!ProfileSlotFile(slot, file, sizeof file))
        return;
    // Stored before the free-slot branch because typing, confirming and cancelling a name all find
    // their button through it.
    g_ProfileSlot = slot;
    SlotControl(button, sizeof button, "IDPS_PLSEL", slot);
    // A free slot is one without a file: a player's name never frees it.
    char shown[256];
    if (!PlayerProfile::PeekName(file, shown, sizeof shown)) {
        char ok[32];
        SlotControl(ok, sizeof ok, "IDPS_OkPL", slot);
        // From now on ProcessKeyboard sends keys to the caption instead of the GUI, until the name
        // is confirmed or cancelled.
        g_NameEntryMode = 1;
        g_GUI.SetText(button, kNameCursor);
        g_GUI.Show(ok, true);
        return;
    }
    g_Profile.Load(file);
    // ClampChoices has already fitted this index to g_TourList; with an empty list it is 0.
    g_TourIndex = g_Profile.tourIndex;
    EnterGameSelect();
}

bool ConfirmProfileName()
{
    char file[16], button[32];
    if (!ProfileSlotFile(g_ProfileSlot, file, sizeof file))
        return false;
    SlotControl(button, sizeof button, "IDPS_PLSEL", g_ProfileSlot);
    const char* caption = g_GUI.GetText(button);
    // A caption of one character is just the cursor. Name entry then stays open and nothing is
    // created.
    if (!caption || std::strlen(caption) <= 1)
        return false;
    std::string typed(caption, std::strlen(caption) - 1);  // less the cursor
    g_Profile.Create(file, typed.c_str());
    g_TourIndex = g_Profile.tourIndex;
    g_NameEntryMode = 0;
    HideNameConfirmButtons();
    EnterGameSelect();
    return true;
}

void CancelProfileName()
{
    g_NameEntryMode = 0;
    if (g_ProfileSlot >= 1 && g_ProfileSlot <= kProfileSlots) {
        char button[32];
        SlotControl(button, sizeof button, "IDPS_PLSEL", g_ProfileSlot);
        // Name entry starts only on a slot without a file, so the free caption is the right one to
        // put back.
        g_GUI.SetText(button, kFreeSlotCaption);
    }
    HideNameConfirmButtons();
}

void OpenDeleteProfile(int slot)
{
    if (slot < 1 || slot > kProfileSlots)
        return;
    // Carries the choice over to ConfirmDeleteProfile, which takes no slot of its own.
    g_ProfileSlot = slot;
    g_GUI.Show("IDD_PlayerSelect", false);
    g_AppState = AppState::DelProfile;
    OpenDialog("IDD_DelProfile", 0.355f);
}

void ConfirmDeleteProfile()
{
    char file[16], path[300];
    if (ProfileSlotFile(g_ProfileSlot, file, sizeof file) && SlotPath(file, path, sizeof path)) {
        DeleteFileA(path);
        // BackToPlayerSelect shows the dialog again without rereading the slots, so this button
        // has to be updated here.
        ShowSlotAsFree(g_ProfileSlot);
    }
    BackToPlayerSelect();
}

void CancelDeleteProfile()
{
    BackToPlayerSelect();
}

void SaveCurrentProfile()
{
    // Does nothing when no slot is current, as when the player never chose one.
    g_Profile.Save();
}
