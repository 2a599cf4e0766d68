// Sound samples and music streams over the BASS layer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bass/bass.h"
#include "engine/BufferManager.h"   // ResourceId

struct SoundRecord {
    DWORD handle = 0;          // sample or stream handle; 0 when the load failed
    char name[128] = {};
    uint8_t loaded = 0;
    uint8_t freed = 0;         // freed; the id names nothing any more
    DWORD channel = 0;         // samples: channel of the last PlaySample
    float position[3] = {};
    float velocity[3] = {};
};

// Ids: a sound's id is its position in its list. Freeing a sound leaves its
// position empty instead of moving later sounds down, so every other id
// keeps naming the same sound; a freed id names nothing and is ignored.
// End-of-stream procedures are called on the game thread, from the message
// pump (PeekMessageA / GetMessageA).
class CSound {
public:
    void Init(HWND hWnd);
    void SetMasterVolume(int volume);   // the game's own output, not the system mixer
    void SetStreamVolume(int volume);
    void SetSampleVolume(int volume);

    ResourceId LoadSample(const char* path, DWORD flags);
    ResourceId LoadStream(const char* path, DWORD flags);

    bool IsSamplePlaying(ResourceId id) const; // true for a bad id or a failed load
    void PlaySample(ResourceId id, int loop);
    void PauseSample(ResourceId id);
    void ResumeSample(ResourceId id);
    void StopSample(ResourceId id);
    void SetSampleAttributes(ResourceId id, int frequency, int volume, int pan);
    void SetSample3DAttributes(ResourceId id, float minDist, float maxDist, int inAngle, int outAngle, int outVolume);
    void SetSamplePosition(ResourceId id, float x, float y, float z, float vx, float vy, float vz);
    void FreeSample(ResourceId id);

    void PlayStream(ResourceId id, int loop);
    void PauseStream(ResourceId id);
    void ResumeStream(ResourceId id);
    void StopStream(ResourceId id);
    void SetStreamAttributes(ResourceId id, int frequency, int volume, int pan);
    void SetStreamSync(ResourceId id, DWORD type, QWORD param, SYNCPROC* proc);
    void FreeStream(ResourceId id);

    void SetListener(float x, float y, float z);
    void Shutdown();

    int enabled = 1;
    uint8_t masterVolume = 100;
    uint8_t savedVolume = 100;
    uint8_t streamVolume = 100;
    uint8_t sampleVolume = 100;
    std::vector<SoundRecord> samples;
    std::vector<SoundRecord> streams;

private:
    SoundRecord* Sample(ResourceId id);
    const SoundRecord* Sample(ResourceId id) const;
    SoundRecord* Stream(ResourceId id);
    static ResourceId Append(std::vector<SoundRecord>& list, const char* path, DWORD handle);
};

extern CSound g_Sound;
