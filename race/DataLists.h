// The content lists under "Data": tracks, tournaments, cars (with their car
// files), computer-driver names and the menu music. Each is read once at
// start-up and used by index afterwards; apart from the order of the menu
// music the lists never change, so indexes into them stay valid.
//
// File rules shared by every reader: whitespace-separated tokens at fixed
// positions ("Key=value", quoted values "Key=\"value\"", bare tokens), lists
// closed by the token "End". A missing file leaves its list empty without a
// message. Every name is cut to its field; a file that ends early stops the
// reader there (a record it cut short is not kept).
#pragma once

#include <istream>
#include <vector>

#include "engine/BufferManager.h"   // ResourceId
#include "engine/MeshManager.h"     // MeshRef
#include "engine/TextureManager.h"  // TextureRef
#include "platform/bass/bass.h"     // SYNCPROC arguments

// One name of the AI-name list, the music list and the unlock lists.
struct NameEntry {
    char name[64] = {};
};

// One line of a track's top ten.
struct TopTenEntry {
    char name[64] = {};
    float time = 0;
};

struct TrackDesc {
    char Name[64] = {};
    char Track_Fwd[64] = {};   // scene file under "Data/Scenes/"
    char Track_Bck[64] = {};
    char MapTexture[64] = {};  // picture path relative to the game folder
    TextureRef mapTextureRef;
    TopTenEntry topTen[10];
};

// One stage of a tournament.
struct TourTrackEntry {
    char TrackName[64] = {};
    int Direction = 0;   // 1 forward, anything else backward
    int Laps = 0;
    int Difficulty = 0;  // 0 to 2
};

constexpr int kMaxTourStages = 10;

struct TourDesc {
    char Name[64] = {};
    int Laps = 0;        // shown only
    int Difficulty = 0;  // shown only
    int Num_Tracks = 0;  // stages in use, 1 to kMaxTourStages
    TourTrackEntry stages[kMaxTourStages];
    std::vector<NameEntry> unlockCars;
    std::vector<NameEntry> unlockTracks;
    std::vector<NameEntry> unlockTours;
};

// One car as its car file describes it, fields in file order. The car frame
// is x forward, y up, z to the car's left.
struct CarDesc {
    char Name[64] = {};
    float MAX_SPEED = 0;
    float MAX_REVERSE_SPEED = 0;  // negative
    float ACCEL = 0;
    float MAX_STEER = 0;          // radians
    float STEER = 0;              // radians per millisecond
    float MASS = 0;
    float front_spring = 0;
    float rear_spring = 0;
    int Refraction = 0;
    char bodyMesh[128] = {};      // under "Meshes/Cars/"
    float bodyHeight = 0;
    float bodyOffset[3] = {};
    float box1Size[3] = {};
    float box1Pos[3] = {};
    float box2Size[3] = {};       // also the box of the inertia tensor
    float box2Pos[3] = {};
    char wheelMesh[128] = {};     // under "Meshes/Cars/"
    float wheelHeight = 0;
    float wheelPoints[4][3] = {}; // 0 and 1 front, 2 and 3 rear
    MeshRef bodyMeshRef;
    MeshRef wheelMeshRef;
    char Sound[64] = {};          // engine sample under "Sound//SFX//"
    float EngineFreqLow = 0;      // Hz at rest
    float EngineFreqHigh = 0;     // Hz at full speed
    float ratingSpeed = 0;        // display ratings, 0 to 100
    float ratingAccel = 0;
    float ratingHandling = 0;
    float ratingMass = 0;
};

extern std::vector<TrackDesc> g_TrackList;
extern std::vector<TourDesc> g_TourList;
extern std::vector<CarDesc> g_CarList;
extern std::vector<NameEntry> g_AINames;
extern std::vector<NameEntry> g_MenuMusicList;
extern int g_MenuMusicIndex;          // the piece playing; 0 at start
extern ResourceId g_MenuMusicStream;  // -1 while none is open

// "Data/TrackList.txt": appends each track and loads its map picture (a slot
// of its own per track).
void ReadTrackList(const char* path);
// "Data/TourList.txt". A stage count above kMaxTourStages keeps the first
// stages and still reads past the others; a tournament without a stage is
// dropped with a log line.
void ReadTourList(const char* path);
// "Data/AI Names.txt".
void ReadAINames(const char* path);
// "Data/CarList.txt": reads "Data\Cars\" + each listed file with ReadCarFile,
// then loads and scales every car's body and wheel meshes.
void ReadCarList(const char* path);
// One car file; listName is the name the car list gave it (not used). A car
// whose top speed is not above 0, or whose reverse speed is not below 0, is
// not added (log line): the race divides by both.
void ReadCarFile(const char* listName, const char* path);
// "Data//MenuSoundTrack.txt".
void ReadMenuMusicList(const char* path);

// The same readers over text already in memory (tests and fuzzing). They
// append to the lists above and load no pictures or meshes.
void ReadTrackList(std::istream& in);
void ReadTourList(std::istream& in);
void ReadAINames(std::istream& in);
void ReadMenuMusicList(std::istream& in);
// Appends the names of the car files listed, in order.
void ReadCarListNames(std::istream& in, std::vector<NameEntry>* files);
// False (and nothing to out) when the car file is cut short or rejected.
bool ReadCarFile(std::istream& in, CarDesc* out);

// End-of-stream procedure of the menu music: moves to the next piece of
// g_MenuMusicList (reshuffled after each full pass when it holds more than
// one), opens it into g_MenuMusicStream, sets itself as its end procedure
// and plays it. CSound delivers it on the game thread. With an empty list
// nothing plays and g_MenuMusicStream is -1.
void CALLBACK OnMenuMusicEnd(HSYNC handle, DWORD channel, DWORD data, void* user);
