// The race's sound set: crash, pick-up and countdown samples, one engine loop
// per car, and the race music played through its shuffled list.
#include <sstream>
#include <string>

#include "engine/Sound.h"
#include "race/DataLists.h"
#include "race/ListTokens.h"
#include "race/MusicList.h"
#include "race/TNode_GameLogic.h"

namespace {

constexpr DWORD k3DMuteMax = BASS_SAMPLE_3D | BASS_SAMPLE_MUTEMAX;  // 0x28

void FreeSampleId(ResourceId* id) {
    if (*id >= 0) g_Sound.FreeSample(*id);
    *id = ResourceId();
}

void FreeStreamId(ResourceId* id) {
    if (*id >= 0) g_Sound.FreeStream(*id);
    *id = ResourceId();
}

// Opens entry g_RaceMusicIndex as the music stream (not playing yet); none
// while the list is empty.
void OpenRaceMusic() {
    FreeStreamId(&g_MusicStream);
    if (g_RaceMusicIndex < 0 || (size_t)g_RaceMusicIndex >= g_RaceMusicList.size()) return;
    g_MusicStream = g_Sound.LoadStream(g_RaceMusicList[(size_t)g_RaceMusicIndex].name, 0);
}

}  // namespace

void TNode_GameLogic::LoadRaceSounds() {
    // A second Init without a Release in between frees the first set.
    for (PositionalSound& s : g_CrashSounds) FreeSampleId(&s.sample);
    FreeSampleId(&g_BonusSound2D);
    FreeSampleId(&g_BonusSound3D.sample);
    FreeSampleId(&g_BeepSample);
    for (int k = 0; k < 7; ++k) {
        const std::string path = "Sound//events//carcrash0" + std::to_string(k + 1) + ".ogg";
        g_CrashSounds[k].sample = g_Sound.LoadSample(path.c_str(), k3DMuteMax);
    }
    g_BonusSound2D = g_Sound.LoadSample("Sound//events//take_bonus.wav", 0);
    g_BonusSound3D.sample = g_Sound.LoadSample("Sound//events//take_bonus.wav", k3DMuteMax);
    g_BeepSample = g_Sound.LoadSample("Sound//events//beep01.ogg", 0);
}

void TNode_GameLogic::StartRaceSounds() {
    for (int i = 0; i < 4; ++i) {
        FreeSampleId(&g_EngineChannels[i]);
        if (!IsPresent(i) || carType[i] >= (int)g_CarList.size()) continue;
        const CarDesc& desc = g_CarList[(size_t)carType[i]];
        const std::string path = std::string("Sound//SFX//") + desc.Sound;
        const ResourceId engine = g_Sound.LoadSample(path.c_str(), k3DMuteMax);
        g_EngineChannels[i] = engine;
        g_Sound.PlaySample(engine, 1);
        g_Sound.SetSampleAttributes(engine, (int)desc.EngineFreqLow, 50, -1);
        g_Sound.SetSample3DAttributes(engine, 50.0f, 0.0f, 360, 360, 20);
    }
    ShuffleMusicList(&g_RaceMusicList);
    g_RaceMusicIndex = 0;
    OpenRaceMusic();
}

void TNode_GameLogic::StopRaceSounds() {
    for (ResourceId& engine : g_EngineChannels) FreeSampleId(&engine);
    // Freeing the stream also drops an end notification still on its way,
    // so a stopped race never starts its next piece.
    FreeStreamId(&g_MusicStream);
}

// The list is read afresh at each Init, so a series of races does not pile
// up copies of it.
void TNode_GameLogic::ReadRaceMusicList(const char* path) {
    std::string text;
    if (!ReadListText(path, &text)) return;
    std::istringstream in(text);
    g_RaceMusicList.clear();
    ReadMusicEntries(in, &g_RaceMusicList);
}

// CSound delivers it on the game thread; the ids it changes stay valid
// across frees.
void CALLBACK TNode_GameLogic::OnRaceMusicEnd(HSYNC, DWORD, DWORD, void*) {
    ++g_RaceMusicIndex;
    if (g_RaceMusicIndex >= (int)g_RaceMusicList.size()) {
        g_RaceMusicIndex = 0;
        if (g_RaceMusicList.size() > 1) ShuffleMusicList(&g_RaceMusicList);
    }
    OpenRaceMusic();
    g_Sound.SetStreamSync(g_MusicStream, BASS_SYNC_END, 0, &TNode_GameLogic::OnRaceMusicEnd);
    g_Sound.PlayStream(g_MusicStream, 0);
}
