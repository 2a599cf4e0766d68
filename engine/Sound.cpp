/*
 * Keeps two lists of records over BASS, one for samples and one for streams, and drives playback
 * through ids that index them. A load appends a record even when it fails, and playback calls look
 * the id up and do nothing when the record is freed or not loaded. A stream is played through its
 * own handle, while a sample is played through a channel that PlaySample obtains, so the other
 * sample controls act on the channel of the last play. Init has to come before the loads, and
 * Shutdown releases the handles before closing BASS.
 */
#include "engine/Sound.h"

#include <cstring>

CSound g_Sound;

namespace {

bool ValidIndex(const std::vector<SoundRecord>& list, int id)
{
    return id >= 0 && (size_t)id < list.size() && !list[(size_t)id].freed;
}

} // namespace

SoundRecord* CSound::Sample(ResourceId id)
{
    // The pointer goes into the vector, so it holds only until the next load appends to that list.
    return ValidIndex(samples, id) ? &samples[(size_t)(int)id] : nullptr;
}

const SoundRecord* CSound::Sample(ResourceId id) const
{
    return ValidIndex(samples, id) ? &samples[(size_t)(int)id] : nullptr;
}

SoundRecord* CSound::Stream(ResourceId id)
{
    return ValidIndex(streams, id) ? &streams[(size_t)(int)id] : nullptr;
}

ResourceId CSound::Append(std::vector<SoundRecord>& list, const char* path, DWORD handle)
{
    SoundRecord rec;
    rec.handle = handle;
    if (path) {
        std::strncpy(rec.name, path, sizeof(rec.name) - 1);
        rec.name[sizeof(rec.name) - 1] = '\0';
    }
    rec.loaded = handle != 0 ? 1 : 0;
    list.push_back(rec);
    return ResourceId((int)list.size() - 1);
}

void CSound::Init(HWND hWnd)
{
    if (BASS_Init(1, 44100, BASS_DEVICE_3D, hWnd, nullptr)) {
        BASS_Start();
        // Read before SetMasterVolume overwrites it, so that Shutdown can put the earlier volume
        // back.
        savedVolume = (uint8_t)BASS_GetVolume();
        SetMasterVolume(masterVolume);
    } else if (BASS_ErrorGetCode() != BASS_ERROR_NO3D) {
        // Clearing enabled turns SetMasterVolume and Shutdown into no-ops; BASS_ERROR_NO3D leaves
        // it set.
        enabled = 0;
    }
    BASS_SetConfig(BASS_CONFIG_BUFFER, 2000);
    // Negative values keep the current factor, so only the rolloff changes, to 2; BASS holds 3D
    // changes back until BASS_Apply3D.
    BASS_Set3DFactors(-1.0f, 2.0f, -1.0f);
    BASS_Apply3D();
}

void CSound::SetMasterVolume(int volume)
{
    if (!enabled)
        return;
    masterVolume = (uint8_t)volume;
    BASS_SetVolume((DWORD)volume);
}

void CSound::SetStreamVolume(int volume)
{
    streamVolume = (uint8_t)volume;
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, (DWORD)volume);
}

void CSound::SetSampleVolume(int volume)
{
    sampleVolume = (uint8_t)volume;
    BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, (DWORD)volume);
}

ResourceId CSound::LoadSample(const char* path, DWORD flags)
{
    // The 1 is the number of simultaneous playbacks, so a sample has one voice and cannot overlap
    // itself. A null path gives a record with handle 0.
    HSAMPLE h = path ? BASS_SampleLoad(FALSE, path, 0, 0, 1, flags) : 0;
    return Append(samples, path, h);
}

ResourceId CSound::LoadStream(const char* path, DWORD flags)
{
    HSTREAM h = path ? BASS_StreamCreateFile(FALSE, path, 0, 0, flags) : 0;
    return Append(streams, path, h);
}

bool CSound::IsSamplePlaying(ResourceId id) const
{
    const SoundRecord* s = Sample(id);
    if (!s || !s->loaded)
        return true;
    // A paused sample counts as playing. Before the first play channel is 0, which BASS reports as
    // stopped.
    return BASS_ChannelIsActive(s->channel) != BASS_ACTIVE_STOPPED;
}

void CSound::PlaySample(ResourceId id, int loop)
{
    SoundRecord* s = Sample(id);
    if (!s || !s->loaded)
        return;
    // A paused sample is left alone too: it needs ResumeSample, and the loop argument is ignored
    // until it stops.
    if (s->channel && BASS_ChannelIsActive(s->channel) != BASS_ACTIVE_STOPPED)
        return;
    s->channel = BASS_SampleGetChannel(s->handle, FALSE);
    BASS_ChannelPlay(s->channel, TRUE);
    // On the channel that plays, so a looped engine sound keeps going.
    BASS_ChannelSetFlags(s->channel, loop ? BASS_SAMPLE_LOOP : 0);
}

void CSound::PauseSample(ResourceId id)
{
    SoundRecord* s = Sample(id);
    if (s && s->loaded && BASS_ChannelIsActive(s->channel) != BASS_ACTIVE_STOPPED)
        BASS_ChannelPause(s->channel);
}

void CSound::ResumeSample(ResourceId id)
{
    SoundRecord* s = Sample(id);
    if (s && s->loaded && BASS_ChannelIsActive(s->channel) != BASS_ACTIVE_STOPPED)
        BASS_ChannelPlay(s->channel, FALSE);
}

void CSound::StopSample(ResourceId id)
{
    SoundRecord* s = Sample(id);
    if (s && s->loaded && BASS_ChannelIsActive(s->channel) != BASS_ACTIVE_STOPPED)
        BASS_ChannelStop(s->channel);
}

void CSound::SetSampleAttributes(ResourceId id, int frequency, int volume, int pan)
{
    SoundRecord* s = Sample(id);
    // Needs an earlier PlaySample, since channel is 0 until then.
    if (s && s->loaded)
        BASS_ChannelSetAttributes(s->channel, frequency, volume, pan);
}

void CSound::SetSample3DAttributes(ResourceId id, float minDist, float maxDist, int inAngle, int outAngle,
                                   int outVolume)
{
    SoundRecord* s = Sample(id);
    if (!s || !s->loaded)
        return;
    BASS_ChannelSet3DAttributes(s->channel, BASS_3DMODE_NORMAL, minDist, maxDist, inAngle, outAngle, outVolume);
    BASS_Apply3D();
}

void CSound::SetSamplePosition(ResourceId id, float x, float y, float z, float vx, float vy, float vz)
{
    SoundRecord* s = Sample(id);
    if (!s || !s->loaded)
        return;
    s->position[0] = x;
    s->position[1] = y;
    s->position[2] = z;
    s->velocity[0] = vx;
    s->velocity[1] = vy;
    s->velocity[2] = vz;
    BASS_3DVECTOR pos = {x, y, z};
    BASS_3DVECTOR vel = {vx, vy, vz};
    BASS_ChannelSet3DPosition(s->channel, &pos, nullptr, &vel);
    BASS_Apply3D();
}

void CSound::FreeSample(ResourceId id)
{
    SoundRecord* s = Sample(id);
    if (!s)
        return;
    if (s->handle)
        BASS_SampleFree(s->handle);
    *s = SoundRecord();
    // Set after the reset, which would clear it. A second FreeSample then finds no record.
    s->freed = 1;
}

void CSound::PlayStream(ResourceId id, int loop)
{
    SoundRecord* s = Stream(id);
    if (!s || !s->loaded)
        return;
    // TRUE restarts from the beginning even while the stream is playing, unlike PlaySample, which
    // leaves a running sound alone.
    BASS_ChannelPlay(s->handle, TRUE);
    BASS_ChannelSetFlags(s->handle, loop ? BASS_SAMPLE_LOOP : 0);
}

void CSound::PauseStream(ResourceId id)
{
    SoundRecord* s = Stream(id);
    if (s && s->loaded)
        BASS_ChannelPause(s->handle);
}

void CSound::ResumeStream(ResourceId id)
{
    SoundRecord* s = Stream(id);
    // There is no test for a stopped channel here, so this also starts a stream that was stopped.
    if (s && s->loaded)
        BASS_ChannelPlay(s->handle, FALSE);
}

void CSound::StopStream(ResourceId id)
{
    SoundRecord* s = Stream(id);
    if (s && s->loaded)
        BASS_ChannelStop(s->handle);
}

void CSound::SetStreamAttributes(ResourceId id, int frequency, int volume, int pan)
{
    SoundRecord* s = Stream(id);
    if (s && s->loaded)
        BASS_ChannelSetAttributes(s->handle, frequency, volume, pan);
}

void CSound::SetStreamSync(ResourceId id, DWORD type, QWORD param, SYNCPROC* proc)
{
    SoundRecord* s = Stream(id);
    // The sync handle is not kept, so the sync lasts as long as the stream; proc gets a null user
    // pointer.
    if (s && s->loaded)
        BASS_ChannelSetSync(s->handle, type, param, proc, nullptr);
}

void CSound::FreeStream(ResourceId id)
{
    SoundRecord* s = Stream(id);
    if (!s)
        return;
    if (s->handle) {
        BASS_ChannelStop(s->handle);
        BASS_StreamFree(s->handle);
    }
    *s = SoundRecord();
    s->freed = 1;
}

void CSound::SetListener(float x, float y, float z)
{
    BASS_3DVECTOR pos = {x, y, z};
    BASS_Set3DPosition(&pos, nullptr, nullptr, nullptr);
    BASS_Apply3D();
}

void CSound::Shutdown()
{
    if (!enabled)
        return;
    // Comes first because the volume can be set only while BASS is still initialised.
    SetMasterVolume(savedVolume);
    for (SoundRecord& s : samples)
        if (s.handle) {
            BASS_SampleStop(s.handle);
            BASS_SampleFree(s.handle);
            s.handle = 0;
            s.loaded = 0;
        }
    for (SoundRecord& s : streams)
        if (s.handle) {
            BASS_StreamFree(s.handle);
            s.handle = 0;
            s.loaded = 0;
        }
    BASS_Stop();
    BASS_Free();
}
