// BASS on OpenAL Soft. One OpenAL source per channel; samples are whole AL
// buffers, streams a small ring of queued buffers that a worker thread (or,
// under the test seam, the renderer) keeps filled. Everything is guarded by
// one mutex; sync procedures are called without it, on the game thread.
#include "platform/bass/bass.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/bass/Decoder.h"
#include "platform/bass/testing_bass.h"
#include "platform/win32/win32_internal.h"

namespace {

using bass::Decoder;

constexpr int kStreamBuffers = 4;
// Counted in single 16-bit values, not frames or bytes. The matching byte size, 134217728, still
// fits the signed ALsizei that alBufferData takes.
constexpr size_t kMaxSampleValues = size_t(64) << 20;  // 128 MB of 16-bit PCM
// Strips the two modifier bits, so that what is left of a sync type can be compared with
// BASS_SYNC_END.
constexpr DWORD kSyncTypeMask = ~(DWORD)(BASS_SYNC_MIXTIME | BASS_SYNC_ONETIME);

// One code per thread: BASS_ErrorGetCode must be called on the thread whose call failed.
thread_local int t_error = BASS_OK;

// FALSE is 0, so functions that return a handle use this too: NewHandle never gives out 0.
BOOL Fail(int code)
{
    t_error = code;
    return FALSE;
}

BOOL Ok()
{
    t_error = BASS_OK;
    return TRUE;
}

struct Vec {
    float x = 0, y = 0, z = 0;
};

// A sample holds one set as the default for its channels; each channel has its own copy, which can
// then be changed alone.
struct Params3D {
    int mode = BASS_3DMODE_NORMAL;
    float minDist = 1.0f;
    float maxDist = 1.0e9f;
    int iangle = 360;
    int oangle = 360;
    int outvol = 100;
};

struct Sync {
    HSYNC handle;
    DWORD type;
    SYNCPROC* proc;
    void* user;
};

// A copy of what the call needs, with the channel as a handle and not a pointer, because the
// one-time Sync may be erased before the procedure runs.
struct PendingSync {
    HSYNC handle;
    DWORD channel;
    SYNCPROC* proc;
    void* user;
};

// OpenAL reports only how many buffers it has finished, so the length of each is remembered here
// to work out the position in the file.
struct QueuedBuffer {
    ALuint id;
    long frames;
    bool endsFile;  // the file's last frame is in this buffer
};

enum class State { Stopped, Playing, Paused };

// One playing voice, of a sample or of a stream. A sample channel borrows the AL buffer of its
// sample; a stream owns its decoder and its buffers, and each of those buffers is either in
// freeBuffers or in queued. The state field can lag behind OpenAL until SyncSampleState or
// UpdateStream brings it up to date.
struct Channel {
    DWORD handle = 0;
    bool stream = false;
    DWORD sample = 0;  // owning sample of a sample channel
    ALuint source = 0;
    DWORD flags = 0;
    int channels = 1;  // of what is played (after a mix-down)
    int rate = 44100;  // of the file
    int freq = 44100;
    int volume = 100;
    int pan = 0;
    State state = State::Stopped;
    Params3D p3;
    Vec pos, orient, vel;
    // Set by ApplySpatial when the channel is beyond its maximum distance. Kept apart from volume,
    // so the caller's setting comes back when it is near again.
    bool muted = false;

    // streams
    std::unique_ptr<Decoder> dec;
    std::vector<ALuint> allBuffers;
    std::vector<ALuint> freeBuffers;
    std::deque<QueuedBuffer> queued;
    long bufferFrames = 0;
    // The decoder has nothing more to give, but queued buffers may still be sounding. Only when
    // those are used up does ended become true, and then the next play starts from the beginning.
    bool decoderEnded = false;
    bool ended = false;
    // Frames of the file in buffers already taken off the queue, counted from the file's start; it
    // returns to 0 when the buffer holding the file's end has been played.
    uint64_t playedFrames = 0;
    std::vector<Sync> syncs;
    std::vector<int16_t> scratch;
    std::vector<int16_t> mixed;
};

// Decoded PCM in one AL buffer, shared by its channels. The chans list holds their handles, at
// most max of them, and DestroyChannel keeps it in step with the channel map.
struct Sample {
    DWORD handle = 0;
    ALuint buffer = 0;
    int rate = 44100;
    int channels = 1;
    DWORD flags = 0;
    DWORD max = 1;
    Params3D p3;
    std::vector<DWORD> chans;
};

// The whole library state. Hold m for everything in it except delivering; helpers that take a Lib&
// expect the caller to hold the lock already, and m is not recursive.
struct Lib {
    std::mutex m;
    bool init = false;
    bool loopbackWanted = false;
    bool loopback = false;
    bool silent = false;  // device 0
    bool paused = false;
    ALCdevice* dev = nullptr;
    ALCcontext* ctx = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    int outRate = 44100;
    // Samples, channels and syncs draw from this one counter, so a handle can be looked up in both
    // maps without being mistaken for the other kind.
    DWORD nextHandle = 1;
    std::unordered_map<DWORD, std::unique_ptr<Sample>> samples;
    std::unordered_map<DWORD, std::unique_ptr<Channel>> channels;
    // End syncs that have been raised but not yet called, oldest first. The worker may add to it;
    // PumpHook empties it.
    std::vector<PendingSync> pending;

    DWORD volume = 100;
    DWORD gvolSample = 100;
    DWORD gvolStream = 100;
    DWORD bufferMs = 500;
    DWORD updatePeriod = 100;
    float distf = 1.0f, rollf = 1.0f, doppf = 1.0f;
    Vec lpos, lvel, lfront{0, 0, 1}, ltop{0, 1, 0};

    std::thread worker;
    bool stopWorker = false;
    std::condition_variable cv;
    bool delivering = false;  // game thread only
};

// Never destroyed: a worker may still run while the process exits.
Lib& L()
{
    static Lib* l = new Lib;
    return *l;
}

DWORD NewHandle(Lib& l)
{
    // After the largest DWORD the counter wraps to 0, which means "no handle" to callers, so it
    // goes on from 1.
    const DWORD h = l.nextHandle++;
    if (l.nextHandle == 0)
        l.nextHandle = 1;
    return h;
}

Channel* FindChannel(Lib& l, DWORD h)
{
    auto it = l.channels.find(h);
    return it == l.channels.end() ? nullptr : it->second.get();
}

Sample* FindSample(Lib& l, DWORD h)
{
    auto it = l.samples.find(h);
    return it == l.samples.end() ? nullptr : it->second.get();
}

// The flag alone is not enough, because OpenAL positions only mono buffers. Loading with
// BASS_SAMPLE_3D mixes down to mono for this reason.
bool Is3D(const Channel& c)
{
    return (c.flags & BASS_SAMPLE_3D) && c.channels == 1;
}

float Clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void ApplyListenerGain(Lib& l)
{
    // Device 0 is silenced here, at the listener, so its channels still run and reach their ends
    // as usual.
    alListenerf(AL_GAIN, l.silent ? 0.0f : (float)l.volume / 100.0f);
}

void ApplyGain(Lib& l, Channel& c)
{
    // Channel volume times the global volume of its kind: 50 and 80 give 0.5 * 0.8 = 0.4. The
    // master volume is applied on top of this by the listener gain.
    float g = (float)c.volume / 100.0f * (float)(c.stream ? l.gvolStream : l.gvolSample) / 100.0f;
    if (c.muted)
        g = 0.0f;
    alSourcef(c.source, AL_GAIN, g);
}

void ApplyPitch(Channel& c)
{
    // Playing a 44100 Hz file at 22050 gives pitch 0.5. The AL buffer keeps the file's own rate,
    // so speed changes need no resampling here.
    alSourcef(c.source, AL_PITCH, Clampf((float)c.freq / (float)c.rate, 0.001f, 255.0f));
}

// BASS is left-handed like the game's world, OpenAL right-handed: z flips.
void SetVec(ALuint src, ALenum what, const Vec& v)
{
    alSource3f(src, what, v.x, v.y, -v.z);
}

// Pushes a channel's position, cone and distance settings to its source. Channels that are not 3D,
// or have 3D switched off, are pinned to the listener with no rolloff, so that only pan and volume
// matter. It ends with ApplyGain because the muted flag may have changed.
void ApplySpatial(Lib& l, Channel& c)
{
    const ALuint s = c.source;
    if (!Is3D(c) || c.p3.mode == BASS_3DMODE_OFF) {
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
        alSource3f(s, AL_VELOCITY, 0, 0, 0);
        alSource3f(s, AL_DIRECTION, 0, 0, 0);
        alSourcef(s, AL_CONE_INNER_ANGLE, 360.0f);
        alSourcef(s, AL_CONE_OUTER_ANGLE, 360.0f);
        // Pan as a direction on a unit circle in front of the listener.
        const float p = Is3D(c) ? 0.0f : Clampf((float)c.pan / 100.0f, -1.0f, 1.0f);
        // The distance from the listener stays 1 for every pan, so panning does not change the
        // distance: pan 60 gives (0.6, 0, -0.8), and pan 100 gives x = 1 and z = 0.
        alSource3f(s, AL_POSITION, p, 0.0f, -std::sqrt(1.0f - p * p));
        c.muted = false;
    } else {
        const bool rel = c.p3.mode == BASS_3DMODE_RELATIVE;
        alSourcei(s, AL_SOURCE_RELATIVE, rel ? AL_TRUE : AL_FALSE);
        SetVec(s, AL_POSITION, c.pos);
        SetVec(s, AL_VELOCITY, c.vel);
        SetVec(s, AL_DIRECTION, c.orient);
        alSourcef(s, AL_REFERENCE_DISTANCE, c.p3.minDist);
        alSourcef(s, AL_MAX_DISTANCE, c.p3.maxDist);
        alSourcef(s, AL_ROLLOFF_FACTOR, l.rollf);
        alSourcef(s, AL_CONE_INNER_ANGLE, (float)c.p3.iangle);
        alSourcef(s, AL_CONE_OUTER_ANGLE, (float)c.p3.oangle);
        alSourcef(s, AL_CONE_OUTER_GAIN, (float)c.p3.outvol / 100.0f);
        // A relative position is already measured from the listener, so its distance is taken from
        // the origin.
        const Vec o = rel ? Vec{} : l.lpos;
        const float dx = c.pos.x - o.x, dy = c.pos.y - o.y, dz = c.pos.z - o.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The clamped distance model stops fading at the maximum distance and would leave a faint
        // sound beyond it; this flag asks for silence there.
        c.muted = (c.flags & BASS_SAMPLE_MUTEMAX) && dist > c.p3.maxDist;
    }
    ApplyGain(l, c);
}

void ApplyListener(Lib& l)
{
    alListener3f(AL_POSITION, l.lpos.x, l.lpos.y, -l.lpos.z);
    alListener3f(AL_VELOCITY, l.lvel.x, l.lvel.y, -l.lvel.z);
    const ALfloat ori[6] = {l.lfront.x, l.lfront.y, -l.lfront.z, l.ltop.x, l.ltop.y, -l.ltop.z};
    alListenerfv(AL_ORIENTATION, ori);
    alDopplerFactor(l.doppf);
    // A distf of 0.01 makes a unit one centimetre and gives 34330 units per second.
    // BASS_Set3DFactors keeps distf above 0, so the division holds.
    alSpeedOfSound(343.3f / l.distf);  // distf: metres per unit
}

// Creates a stopped channel and hands it to the channel map; the returned pointer is only
// borrowed. For a stream the caller must attach the decoder before it releases the lock. Returns
// null, with the source deleted again, if OpenAL runs out of sources or buffers.
Channel* NewChannel(Lib& l, bool stream, int channels, int rate, DWORD flags)
{
    // Clears an error left by some earlier call, so that the checks below see only their own.
    alGetError();
    ALuint src = 0;
    alGenSources(1, &src);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    auto c = std::make_unique<Channel>();
    c->handle = NewHandle(l);
    c->stream = stream;
    c->source = src;
    c->channels = channels;
    c->rate = rate;
    c->freq = rate;
    c->flags = flags;
    if (stream) {
        c->allBuffers.resize(kStreamBuffers);
        alGenBuffers(kStreamBuffers, c->allBuffers.data());
        if (alGetError() != AL_NO_ERROR) {
            alDeleteSources(1, &src);
            return nullptr;
        }
        c->freeBuffers = c->allBuffers;
        // The configured time is split over the buffers: 500 ms at 44100 Hz is 22050 frames, or
        // 5512 in each of four. Small settings are raised to 1024 frames a buffer.
        const long want = (long)((uint64_t)l.bufferMs * (uint64_t)rate / 1000 / kStreamBuffers);
        c->bufferFrames = std::max(1024L, want);
    }
    ApplyPitch(*c);
    ApplySpatial(l, *c);
    Channel* p = c.get();
    l.channels[p->handle] = std::move(c);
    return p;
}

// Removes a channel and everything that refers to it: waiting syncs and the entry in its sample's
// list. Since that list shrinks here, do not call this while iterating over it.
void DestroyChannel(Lib& l, DWORD h)
{
    Channel* c = FindChannel(l, h);
    if (!c)
        return;
    alSourceStop(c->source);
    // OpenAL will not delete a buffer that is still attached to a source, so the queue is detached
    // before the buffers go.
    alSourcei(c->source, AL_BUFFER, 0);
    alDeleteSources(1, &c->source);
    if (!c->allBuffers.empty())
        alDeleteBuffers((ALsizei)c->allBuffers.size(), c->allBuffers.data());
    auto& p = l.pending;
    p.erase(std::remove_if(p.begin(), p.end(), [&](const PendingSync& s) { return s.channel == h; }), p.end());
    if (Sample* s = FindSample(l, c->sample))
        s->chans.erase(std::remove(s->chans.begin(), s->chans.end(), h), s->chans.end());
    l.channels.erase(h);
}

// Only puts the procedures on the pending list, since this may run on the worker thread with the
// lock held. One-time syncs are dropped from the channel now, so a looping stream raises them
// once.
void FireEnd(Lib& l, Channel& c)
{
    for (auto it = c.syncs.begin(); it != c.syncs.end();) {
        if ((it->type & kSyncTypeMask) == BASS_SYNC_END) {
            l.pending.push_back({it->handle, c.handle, it->proc, it->user});
            if (it->type & BASS_SYNC_ONETIME) {
                it = c.syncs.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// The file's end came out at a buffer boundary: the last queued buffer holds it.
void MarkEnd(Lib& l, Channel& c)
{
    // With nothing queued there is no later buffer that could report the end, so it is raised at
    // once.
    if (!c.queued.empty())
        c.queued.back().endsFile = true;
    else
        FireEnd(l, c);
}

// Empties the source and returns its buffers to the free list. The decoder is still ahead of what
// was heard and the counters are untouched, so the caller must seek and set playedFrames itself.
void ResetQueue(Channel& c)
{
    // A playing source refuses a change of AL_BUFFER, so it is stopped first.
    alSourceStop(c.source);
    alSourcei(c.source, AL_BUFFER, 0);
    for (const QueuedBuffer& q : c.queued)
        c.freeBuffers.push_back(q.id);
    c.queued.clear();
}

// Decodes into free buffers until none is left or the file ends. A read shorter than asked counts
// as the end of the file. With 5512 frames a buffer, a file of 12000 is read as 5512, 5512 and
// 976, and the third buffer is marked; one of 11024 ends with a read of 0, and MarkEnd marks the
// second.
void Refill(Lib& l, Channel& c)
{
    bool wrappedEmpty = false;
    while (!c.freeBuffers.empty() && !c.decoderEnded) {
        const int src = c.dec->Channels();
        c.scratch.resize((size_t)c.bufferFrames * src);
        const long n = c.dec->Read(c.scratch.data(), c.bufferFrames);
        const bool loop = (c.flags & BASS_SAMPLE_LOOP) != 0;
        if (n <= 0) {
            MarkEnd(l, c);
            if (loop && !wrappedEmpty && c.dec->Seek(0)) {
                wrappedEmpty = true;  // an empty file must not loop for ever
                continue;
            }
            c.decoderEnded = true;
            break;
        }
        wrappedEmpty = false;
        const int16_t* data = c.scratch.data();
        if (c.channels != src) {
            c.mixed.resize((size_t)n);
            for (long i = 0; i < n; ++i) {
                int sum = 0;
                for (int k = 0; k < src; ++k)
                    sum += c.scratch[(size_t)i * src + k];
                // Summed as int, because two values such as 30000 and 20000 exceed 16 bits before
                // the division brings them back to 25000.
                c.mixed[(size_t)i] = (int16_t)(sum / src);
            }
            data = c.mixed.data();
        }
        const ALuint id = c.freeBuffers.back();
        c.freeBuffers.pop_back();
        alBufferData(id, c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data,
                     (ALsizei)(n * c.channels * 2), c.rate);
        alSourceQueueBuffers(c.source, 1, &id);
        const bool endsFile = n < c.bufferFrames;
        c.queued.push_back({id, n, endsFile});
        if (endsFile) {
            // When looping, the next buffer starts with the file's first frame and queues straight
            // behind this one, so no gap is heard.
            if (!loop || !c.dec->Seek(0))
                c.decoderEnded = true;
        }
    }
}

// Takes finished buffers off the source, counts them, refills them and restarts a source that ran
// dry. The worker, the test renderer and ActiveState all come through here, so a stream's end is
// noticed in one place. Paused and stopped streams are left alone.
void UpdateStream(Lib& l, Channel& c)
{
    if (!c.stream || c.state != State::Playing)
        return;
    ALint processed = 0;
    alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !c.queued.empty()) {
        ALuint id = 0;
        // OpenAL gives buffers back in the order they were queued, so the id belongs to the front
        // entry.
        alSourceUnqueueBuffers(c.source, 1, &id);
        const QueuedBuffer q = c.queued.front();
        c.queued.pop_front();
        c.playedFrames = q.endsFile ? 0 : c.playedFrames + (uint64_t)q.frames;
        c.freeBuffers.push_back(id);
        if (q.endsFile)
            FireEnd(l, c);
    }
    Refill(l, c);
    if (c.queued.empty()) {
        // If the queue is empty but the decoder has not ended, the stream stays in the Playing
        // state and is reported as stalled.
        if (c.decoderEnded) {
            c.state = State::Stopped;
            c.ended = true;
        }
        return;
    }
    ALint st = 0;
    alGetSourcei(c.source, AL_SOURCE_STATE, &st);
    if (st != AL_PLAYING)
        alSourcePlay(c.source);  // ran dry before the refill: go on
}

void UpdateStreams(Lib& l)
{
    for (auto& kv : l.channels)
        if (kv.second->stream)
            UpdateStream(l, *kv.second);
}

// A sample channel whose source ran to its end is stopped.
void SyncSampleState(Channel& c)
{
    if (c.stream || c.state != State::Playing)
        return;
    ALint st = 0;
    alGetSourcei(c.source, AL_SOURCE_STATE, &st);
    if (st == AL_STOPPED || st == AL_INITIAL)
        c.state = State::Stopped;
}

void WorkerMain()
{
    Lib& l = L();
    std::unique_lock<std::mutex> lk(l.m);
    while (!l.stopWorker) {
        UpdateStreams(l);
        // Waiting releases the lock, which lets the other BASS calls in between updates. A wake-up
        // by BASS_Free or by chance just runs the loop test again.
        l.cv.wait_for(lk, std::chrono::milliseconds(15));
    }
}

// On the game thread, from the message pump.
void PumpHook(void*)
{
    Lib& l = L();
    if (l.delivering)
        return;  // a sync procedure that pumps messages
    l.delivering = true;
    size_t budget;
    {
        std::lock_guard<std::mutex> lk(l.m);
        budget = l.pending.size();  // syncs raised by these procedures wait for the next pump
    }
    while (budget-- > 0) {
        PendingSync p;
        {
            std::lock_guard<std::mutex> lk(l.m);
            // An earlier procedure may have freed its stream or removed a sync, which takes
            // entries off the list, so the counted budget can be too high.
            if (l.pending.empty())
                break;
            p = l.pending.front();
            l.pending.erase(l.pending.begin());
        }
        // Called with the lock released, because a procedure may call BASS functions that take the
        // same mutex.
        if (p.proc)
            p.proc(p.handle, p.channel, 0, p.user);
    }
    l.delivering = false;
}

// Channels go before samples, because a sample's buffer cannot be deleted while a source still
// uses it. The handles are copied first since DestroyChannel erases from the map being walked.
void ReleaseAll(Lib& l)
{
    std::vector<DWORD> hs;
    for (auto& kv : l.channels)
        hs.push_back(kv.first);
    for (DWORD h : hs)
        DestroyChannel(l, h);
    for (auto& kv : l.samples)
        alDeleteBuffers(1, &kv.second->buffer);
    l.samples.clear();
    l.pending.clear();
}

// Starts, resumes or restarts a channel. A paused stream goes on with its queued buffers; a
// stopped one continues where StopChannel left its decoder, unless it played to the end or a
// restart is asked for, which rewinds it.
void StartChannel(Lib& l, Channel& c, bool restart)
{
    if (!c.stream) {
        SyncSampleState(c);
        if (restart)
            alSourceStop(c.source);
        // Calling alSourcePlay on a playing source would start it over, so without restart a
        // playing channel is left alone. A paused one resumes.
        if (restart || c.state != State::Playing)
            alSourcePlay(c.source);
        c.state = State::Playing;
        return;
    }
    if (c.state == State::Playing && !restart)
        return;
    if (c.state == State::Paused && !restart) {
        alSourcePlay(c.source);
        c.state = State::Playing;
        return;
    }
    if (restart || c.ended) {
        ResetQueue(c);
        c.dec->Seek(0);
        c.decoderEnded = false;
        c.ended = false;
        c.playedFrames = 0;
    }
    c.state = State::Playing;
    Refill(l, c);
    if (c.queued.empty()) {
        c.state = State::Stopped;  // nothing to play
        c.ended = true;
        return;
    }
    alSourcePlay(c.source);
}

// Stops a channel. A sample begins from its start at the next play, but a stream keeps its place:
// the heard position is worked out from the queue and the decoder is moved back to it, since it
// has read ahead.
void StopChannel(Channel& c)
{
    if (!c.stream) {
        alSourceStop(c.source);
        c.state = State::Stopped;
        return;
    }
    if (c.state == State::Stopped)
        return;
    // Keep the position that was heard, so a later play goes on from there.
    ALint off = 0;
    // Read before ResetQueue, whose stop would set the offset to 0. It counts from the first
    // buffer still queued, not from the start of the file.
    alGetSourcei(c.source, AL_SAMPLE_OFFSET, &off);
    uint64_t pos = c.playedFrames;
    // With playedFrames 11024, buffers of 5512 and an offset of 6000, the first buffer is passed,
    // leaving 488 and position 16536; the result is 17024. Passing the buffer that ends the file
    // starts again from 0.
    for (const QueuedBuffer& q : c.queued) {
        if (off < q.frames) {
            pos += (uint64_t)std::max<ALint>(off, 0);
            break;
        }
        off -= (ALint)q.frames;
        pos = q.endsFile ? 0 : pos + (uint64_t)q.frames;
    }
    ResetQueue(c);
    c.dec->Seek(pos);
    c.playedFrames = pos;
    c.decoderEnded = false;
    c.state = State::Stopped;
}

// Brings the state up to date before reporting it, so a caller who polls sees the end without
// waiting for the worker's next round.
DWORD ActiveState(Lib& l, Channel& c)
{
    if (c.stream)
        UpdateStream(l, c);
    else
        SyncSampleState(c);
    switch (c.state) {
    case State::Paused: return BASS_ACTIVE_PAUSED;
    case State::Stopped: return BASS_ACTIVE_STOPPED;
    case State::Playing:
        return c.stream && c.queued.empty() && !c.decoderEnded ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
    }
    return BASS_ACTIVE_STOPPED;
}

// Puts a channel back to its sample's defaults, so a reused one carries nothing over from its last
// sound: flags, speed, volume, pan and 3D settings are all replaced. The handle and the attached
// buffer stay.
void ResetToSample(Lib& l, Channel& c, const Sample& s)
{
    alSourceStop(c.source);
    c.state = State::Stopped;
    c.flags = s.flags;
    c.freq = s.rate;
    c.volume = 100;
    c.pan = 0;
    c.p3 = s.p3;
    c.pos = c.orient = c.vel = Vec{};
    alSourcei(c.source, AL_LOOPING, (c.flags & BASS_SAMPLE_LOOP) ? AL_TRUE : AL_FALSE);
    ApplyPitch(c);
    ApplySpatial(l, c);
}

// Decodes a whole file; mixes down to mono when asked or when it has more
// channels than two.
int DecodeAll(const char* path, bool mono, std::vector<int16_t>* pcm, int* rate, int* channels)
{
    int err = BASS_OK;
    std::unique_ptr<Decoder> dec = bass::OpenDecoder(path, &err);
    if (!dec)
        return err;
    const int src = dec->Channels();
    const int out = (mono || src > 2) ? 1 : src;
    std::vector<int16_t> chunk(4096 * (size_t)src);
    for (;;) {
        const long n = dec->Read(chunk.data(), 4096);
        if (n <= 0)
            break;
        // Tested before the chunk is added, so the limit is never passed, however long the file
        // decodes.
        if (pcm->size() + (size_t)n * out > kMaxSampleValues)
            return BASS_ERROR_MEM;
        for (long i = 0; i < n; ++i) {
            if (out == src) {
                for (int k = 0; k < src; ++k)
                    pcm->push_back(chunk[(size_t)i * src + k]);
            } else {
                int sum = 0;
                for (int k = 0; k < src; ++k)
                    sum += chunk[(size_t)i * src + k];
                pcm->push_back((int16_t)(sum / src));
            }
        }
    }
    // A file that opens but yields no frames is reported as a bad format and not kept as an empty
    // sample.
    if (pcm->empty())
        return BASS_ERROR_FILEFORM;
    *rate = dec->Rate();
    *channels = out;
    return BASS_OK;
}

}  // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const GUID*)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (l.init)
        return Fail(BASS_ERROR_ALREADY);
    if (device < -1 || device > 1)
        return Fail(BASS_ERROR_DEVICE);
    // A frequency of 0 means 44100; others are brought into range, so 4000 becomes 8000.
    const int rate = freq == 0 ? 44100 : (int)std::clamp<DWORD>(freq, 8000, 192000);
    l.loopback = false;
    l.render = nullptr;
    if (l.loopbackWanted) {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        l.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        l.dev = open && l.render ? open(nullptr) : nullptr;
        if (!l.dev)
            return Fail(BASS_ERROR_DEVICE);
        const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE, 0};
        l.ctx = alcCreateContext(l.dev, attrs);
        l.loopback = true;
    } else {
        l.dev = alcOpenDevice(nullptr);
        if (!l.dev)
            return Fail(BASS_ERROR_DEVICE);
        const ALCint attrs[] = {ALC_FREQUENCY, rate, 0};
        l.ctx = alcCreateContext(l.dev, attrs);
    }
    // On failure the context and device are closed and both pointers cleared, so a later BASS_Init
    // starts afresh.
    if (!l.ctx || !alcMakeContextCurrent(l.ctx)) {
        if (l.ctx)
            alcDestroyContext(l.ctx);
        alcCloseDevice(l.dev);
        l.ctx = nullptr;
        l.dev = nullptr;
        return Fail(BASS_ERROR_DRIVER);
    }
    l.outRate = rate;
    l.silent = device == 0;
    l.paused = false;
    l.volume = 100;
    // The Lib object outlives BASS_Free, so the factors and the listener of an earlier session are
    // reset here. Values set through BASS_SetConfig are not, which lets them be set before
    // BASS_Init.
    l.distf = l.rollf = l.doppf = 1.0f;
    l.lpos = l.lvel = Vec{};
    l.lfront = Vec{0, 0, 1};
    l.ltop = Vec{0, 1, 0};
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    ApplyListener(l);
    ApplyListenerGain(l);
    l.init = true;
    Win32_AddPumpHook(&PumpHook, nullptr);
    // A loopback device has no clock of its own: BassTest_Render updates the streams, so no worker
    // is started.
    if (!l.loopback) {
        l.stopWorker = false;
        l.worker = std::thread(WorkerMain);
    }
    return Ok();
}

int BASS_ErrorGetCode()
{
    return t_error;
}

// Pauses or resumes the output device; a loopback device has no output to pause.
static BOOL SetPaused(bool pause)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    // The device functions come from an OpenAL extension; without it only the flag changes.
    if (l.paused != pause && !l.loopback) {
        const char* name = pause ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT";
        if (auto fn = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(l.dev, name)))
            fn(l.dev);
    }
    l.paused = pause;
    return Ok();
}

BOOL BASS_Start()
{
    return SetPaused(false);
}

BOOL BASS_Stop()
{
    return SetPaused(true);
}

BOOL BASS_Free()
{
    Lib& l = L();
    {
        std::lock_guard<std::mutex> lk(l.m);
        if (!l.init)
            return Fail(BASS_ERROR_INIT);
        // The lock must be let go before the join below: the worker needs it to leave its wait and
        // see this flag.
        l.stopWorker = true;
    }
    l.cv.notify_all();
    if (l.worker.joinable())
        l.worker.join();
    std::lock_guard<std::mutex> lk(l.m);
    ReleaseAll(l);
    // Sources and buffers are deleted above while the context is still current; then it is
    // released, destroyed and its device closed, in that order.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(l.ctx);
    alcCloseDevice(l.dev);
    l.ctx = nullptr;
    l.dev = nullptr;
    l.init = false;
    Win32_RemovePumpHook(&PumpHook, nullptr);
    return Ok();
}

DWORD BASS_GetVolume()
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init) {
        Fail(BASS_ERROR_INIT);
        // 0 is a valid volume, so failure is reported as -1.
        return (DWORD)-1;
    }
    Ok();
    return l.volume;
}

BOOL BASS_SetVolume(DWORD volume)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    // Too large a value is refused here, whereas the global volumes in BASS_SetConfig are cut to
    // 100.
    if (volume > 100)
        return Fail(BASS_ERROR_ILLPARAM);
    l.volume = volume;
    ApplyListenerGain(l);
    return Ok();
}

BOOL BASS_SetConfig(DWORD option, DWORD value)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    switch (option) {
    // Affects only streams created afterwards, because NewChannel fixes the buffer size.
    case BASS_CONFIG_BUFFER: l.bufferMs = std::clamp<DWORD>(value, 10, 5000); break;
    case BASS_CONFIG_UPDATEPERIOD: l.updatePeriod = std::min<DWORD>(value, 100); break;
    case BASS_CONFIG_GVOL_SAMPLE:
    case BASS_CONFIG_GVOL_STREAM:
        (option == BASS_CONFIG_GVOL_SAMPLE ? l.gvolSample : l.gvolStream) = std::min<DWORD>(value, 100);
        // Gains can be set only while there is an OpenAL context; before BASS_Init the value is
        // just stored and later channels pick it up.
        if (l.init)
            for (auto& kv : l.channels)
                ApplyGain(l, *kv.second);
        break;
    default: return Fail(BASS_ERROR_ILLTYPE);
    }
    return Ok();
}

DWORD BASS_GetConfig(DWORD option)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    t_error = BASS_OK;
    switch (option) {
    case BASS_CONFIG_BUFFER: return l.bufferMs;
    case BASS_CONFIG_UPDATEPERIOD: return l.updatePeriod;
    case BASS_CONFIG_GVOL_SAMPLE: return l.gvolSample;
    case BASS_CONFIG_GVOL_STREAM: return l.gvolStream;
    default: Fail(BASS_ERROR_ILLTYPE); return (DWORD)-1;
    }
}

BOOL BASS_Set3DFactors(float distf, float rollf, float doppf)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    // Values out of range leave that factor as it was. They are only stored here; BASS_Apply3D
    // sends them to OpenAL.
    if (distf > 0.0f)
        l.distf = distf;
    if (rollf >= 0.0f)
        l.rollf = std::min(rollf, 10.0f);
    if (doppf >= 0.0f)
        l.doppf = std::min(doppf, 10.0f);
    return Ok();
}

BOOL BASS_Get3DFactors(float* distf, float* rollf, float* doppf)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    if (distf)
        *distf = l.distf;
    if (rollf)
        *rollf = l.rollf;
    if (doppf)
        *doppf = l.doppf;
    return Ok();
}

BOOL BASS_Set3DPosition(const BASS_3DVECTOR* pos, const BASS_3DVECTOR* vel, const BASS_3DVECTOR* front,
                        const BASS_3DVECTOR* top)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    if (pos)
        l.lpos = {pos->x, pos->y, pos->z};
    if (vel)
        l.lvel = {vel->x, vel->y, vel->z};
    if (front && top) {
        // Parallel or zero vectors give no orientation: keep the last good one.
        const float cx = front->y * top->z - front->z * top->y;
        const float cy = front->z * top->x - front->x * top->z;
        const float cz = front->x * top->y - front->y * top->x;
        // The squared length of the cross product. Front (0, 0, 1) with top (0, 1, 0) gives 1 and
        // is taken; top (0, 0, 2) is parallel, gives 0 and is ignored.
        if (cx * cx + cy * cy + cz * cz > 1e-12f) {
            l.lfront = {front->x, front->y, front->z};
            l.ltop = {top->x, top->y, top->z};
        }
    }
    return Ok();
}

// Makes stored 3D changes audible together. The listener goes first, then the 3D channels; the
// others are placed relative to the listener and do not depend on it.
void BASS_Apply3D()
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init) {
        Fail(BASS_ERROR_INIT);
        return;
    }
    ApplyListener(l);
    for (auto& kv : l.channels)
        if (Is3D(*kv.second))
            ApplySpatial(l, *kv.second);
    Ok();
}

HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags)
{
    Lib& l = L();
    {
        std::lock_guard<std::mutex> lk(l.m);
        if (!l.init)
            return Fail(BASS_ERROR_INIT);
    }
    // Only whole files given by name are supported; memory blocks and parts of files are refused.
    if (mem || offset != 0 || length != 0)
        return Fail(BASS_ERROR_NOTAVAIL);
    if (max < 1 || max > 65535)
        return Fail(BASS_ERROR_ILLPARAM);
    std::vector<int16_t> pcm;
    int rate = 0, channels = 0;
    const bool mono = (flags & (BASS_SAMPLE_3D | BASS_SAMPLE_MONO)) != 0;
    // Decoded without the lock, so that streams keep playing meanwhile.
    const int err = DecodeAll(static_cast<const char*>(file), mono, &pcm, &rate, &channels);
    if (err != BASS_OK)
        return Fail(err);
    std::lock_guard<std::mutex> lk(l.m);
    // BASS_Free may have run while the file was being decoded, so this is checked again under the
    // new lock.
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    alGetError();
    ALuint buf = 0;
    alGenBuffers(1, &buf);
    alBufferData(buf, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 (ALsizei)(pcm.size() * sizeof(int16_t)), rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buf);
        return Fail(BASS_ERROR_MEM);
    }
    auto s = std::make_unique<Sample>();
    s->handle = NewHandle(l);
    s->buffer = buf;
    s->rate = rate;
    s->channels = channels;
    s->flags = flags & (BASS_SAMPLE_LOOP | BASS_SAMPLE_3D | BASS_SAMPLE_MUTEMAX | BASS_SAMPLE_MONO);
    s->max = max;
    const DWORD h = s->handle;
    l.samples[h] = std::move(s);
    Ok();
    return h;
}

// Returns a stopped channel of the sample, reset to its defaults, or makes a new one if there is
// none or onlynew is set. At the limit a stopped channel is destroyed to make room, which ends the
// life of its handle; if none is stopped the call fails. With max 1 and that channel playing, the
// result is BASS_ERROR_NOCHAN.
HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Sample* s = FindSample(l, handle);
    if (!s)
        return Fail(BASS_ERROR_HANDLE);
    DWORD stopped = 0;
    for (DWORD h : s->chans) {
        // Not checked for null: DestroyChannel removes the handle from this list whenever a
        // channel goes.
        Channel* c = FindChannel(l, h);
        SyncSampleState(*c);
        if (c->state == State::Stopped) {
            stopped = h;
            break;
        }
    }
    if (stopped && !onlynew) {
        ResetToSample(l, *FindChannel(l, stopped), *s);
        Ok();
        return stopped;
    }
    if (s->chans.size() >= s->max) {
        if (!stopped)
            return Fail(BASS_ERROR_NOCHAN);
        DestroyChannel(l, stopped);  // make room for the new one
    }
    Channel* c = NewChannel(l, false, s->channels, s->rate, s->flags);
    if (!c)
        return Fail(BASS_ERROR_NOCHAN);
    c->sample = handle;
    c->p3 = s->p3;
    alSourcei(c->source, AL_BUFFER, (ALint)s->buffer);
    ResetToSample(l, *c, *s);
    s->chans.push_back(c->handle);
    Ok();
    return c->handle;
}

BOOL BASS_SampleStop(HSAMPLE handle)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Sample* s = FindSample(l, handle);
    if (!s)
        return Fail(BASS_ERROR_HANDLE);
    for (DWORD h : s->chans)
        StopChannel(*FindChannel(l, h));
    return Ok();
}

BOOL BASS_SampleFree(HSAMPLE handle)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Sample* s = FindSample(l, handle);
    if (!s)
        return Fail(BASS_ERROR_HANDLE);
    // A copy, because DestroyChannel erases from s->chans during the loop.
    const std::vector<DWORD> chans = s->chans;
    for (DWORD h : chans)
        DestroyChannel(l, h);
    alDeleteBuffers(1, &s->buffer);
    l.samples.erase(handle);
    return Ok();
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags)
{
    Lib& l = L();
    {
        std::lock_guard<std::mutex> lk(l.m);
        if (!l.init)
            return Fail(BASS_ERROR_INIT);
    }
    if (mem || offset != 0 || length != 0)
        return Fail(BASS_ERROR_NOTAVAIL);
    int err = BASS_OK;
    std::unique_ptr<Decoder> dec = bass::OpenDecoder(static_cast<const char*>(file), &err);
    if (!dec)
        return Fail(err);
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    const bool mono = (flags & (BASS_SAMPLE_3D | BASS_SAMPLE_MONO)) || dec->Channels() > 2;
    const DWORD keep = flags & (BASS_SAMPLE_LOOP | BASS_SAMPLE_3D | BASS_SAMPLE_MUTEMAX | BASS_SAMPLE_MONO);
    Channel* c = NewChannel(l, true, mono ? 1 : dec->Channels(), dec->Rate(), keep);
    if (!c)
        return Fail(BASS_ERROR_NOCHAN);
    // The channel is still stopped and the lock still held, so nothing can try to read from the
    // stream before its decoder is here.
    c->dec = std::move(dec);
    Ok();
    return c->handle;
}

BOOL BASS_StreamFree(HSTREAM handle)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    // A sample's channel has a valid handle too, but it belongs to its sample and is not freed
    // here.
    if (!c || !c->stream)
        return Fail(BASS_ERROR_HANDLE);
    DestroyChannel(l, handle);
    return Ok();
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    if (!c)
        return Fail(BASS_ERROR_HANDLE);
    StartChannel(l, *c, restart != FALSE);
    return Ok();
}

BOOL BASS_ChannelPause(DWORD handle)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    if (!c)
        return Fail(BASS_ERROR_HANDLE);
    // Refreshes the state first, so a channel that has just run out gives BASS_ERROR_NOPLAY
    // instead of being marked paused. One that is paused already gives the same error.
    const DWORD active = ActiveState(l, *c);
    if (active != BASS_ACTIVE_PLAYING && active != BASS_ACTIVE_STALLED)
        return Fail(BASS_ERROR_NOPLAY);
    alSourcePause(c->source);
    c->state = State::Paused;
    return Ok();
}

BOOL BASS_ChannelStop(DWORD handle)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    if (!c)
        return Fail(BASS_ERROR_HANDLE);
    StopChannel(*c);
    return Ok();
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    if (!c)
        return Fail(BASS_ERROR_HANDLE);
    Ok();
    return ActiveState(l, *c);
}

BOOL BASS_ChannelSetFlags(DWORD handle, DWORD flags)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    std::vector<Channel*> targets;
    // A channel handle changes that channel; a sample handle changes the channels it has now. The
    // sample's own flags stay, so ResetToSample brings them back when a channel is reused.
    if (Channel* c = FindChannel(l, handle))
        targets.push_back(c);
    else if (Sample* s = FindSample(l, handle))
        for (DWORD h : s->chans)
            targets.push_back(FindChannel(l, h));
    else
        return Fail(BASS_ERROR_HANDLE);
    const bool loop = (flags & BASS_SAMPLE_LOOP) != 0;
    for (Channel* c : targets) {
        // Only the loop bit is taken from the argument; the others remain as created.
        c->flags = loop ? (c->flags | BASS_SAMPLE_LOOP) : (c->flags & ~(DWORD)BASS_SAMPLE_LOOP);
        if (!c->stream) {
            alSourcei(c->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        } else if (loop && c->decoderEnded && !c->ended && c->dec->Seek(0)) {
            c->decoderEnded = false;  // the tail is queued already: go on from the start
        }
    }
    return Ok();
}

BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    if (!c)
        return Fail(BASS_ERROR_HANDLE);
    // Frequency 0 restores the file's rate and a negative one changes nothing; 50 is raised to
    // 100. Negative volumes and pans below -100 likewise mean "leave it".
    if (freq == 0)
        c->freq = c->rate;
    else if (freq > 0)
        c->freq = std::clamp(freq, 100, 100000);
    if (volume >= 0)
        c->volume = std::min(volume, 100);
    if (pan >= -100)
        c->pan = std::min(pan, 100);
    ApplyPitch(*c);
    // A 3D channel ignores pan, and a full ApplySpatial would make a stored position heard before
    // BASS_Apply3D, so only its gain is updated.
    if (Is3D(*c))
        ApplyGain(l, *c);
    else
        ApplySpatial(l, *c);
    return Ok();
}

BOOL BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    if (!c)
        return Fail(BASS_ERROR_HANDLE);
    if (freq)
        *freq = (DWORD)c->freq;
    if (volume)
        *volume = (DWORD)c->volume;
    if (pan)
        *pan = c->pan;
    return Ok();
}

BOOL BASS_ChannelSet3DAttributes(DWORD handle, int mode, float min, float max, int iangle, int oangle, int outvol)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    if (!c)
        return Fail(BASS_ERROR_HANDLE);
    if (!Is3D(*c))
        return Fail(BASS_ERROR_NO3D);
    // A negative mode passes this test and leaves the mode unchanged, as do values out of range
    // for the other arguments.
    if (mode > BASS_3DMODE_OFF)
        return Fail(BASS_ERROR_ILLPARAM);
    if (mode >= 0)
        c->p3.mode = mode;
    if (min > 0.0f)
        c->p3.minDist = min;
    if (max > 0.0f)
        c->p3.maxDist = max;
    if (iangle >= 0)
        c->p3.iangle = std::min(iangle, 360);
    if (oangle >= 0)
        c->p3.oangle = std::min(oangle, 360);
    if (outvol >= 0)
        c->p3.outvol = std::min(outvol, 100);
    return Ok();  // heard after BASS_Apply3D
}

BOOL BASS_ChannelSet3DPosition(DWORD handle, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                               const BASS_3DVECTOR* vel)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    if (!c)
        return Fail(BASS_ERROR_HANDLE);
    if (!Is3D(*c))
        return Fail(BASS_ERROR_NO3D);
    if (pos)
        c->pos = {pos->x, pos->y, pos->z};
    if (orient)
        c->orient = {orient->x, orient->y, orient->z};
    if (vel)
        c->vel = {vel->x, vel->y, vel->z};
    return Ok();  // heard after BASS_Apply3D
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC* proc, void* user)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    if (!c)
        return Fail(BASS_ERROR_HANDLE);
    if (!proc)
        return Fail(BASS_ERROR_ILLPARAM);
    if (!c->stream || (type & kSyncTypeMask) != BASS_SYNC_END)
        return Fail(BASS_ERROR_ILLTYPE);
    const HSYNC h = NewHandle(l);
    // The type is stored with its modifier bits, because FireEnd looks for BASS_SYNC_ONETIME in
    // it.
    c->syncs.push_back({h, type, proc, user});
    Ok();
    return h;
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init)
        return Fail(BASS_ERROR_INIT);
    Channel* c = FindChannel(l, handle);
    if (!c)
        return Fail(BASS_ERROR_HANDLE);
    const size_t before = c->syncs.size();
    c->syncs.erase(std::remove_if(c->syncs.begin(), c->syncs.end(), [&](const Sync& s) { return s.handle == sync; }),
                   c->syncs.end());
    auto& p = l.pending;
    // An end already raised but not yet delivered is dropped too, so the procedure does not run
    // for a sync the caller has removed.
    p.erase(std::remove_if(p.begin(), p.end(), [&](const PendingSync& s) { return s.handle == sync; }), p.end());
    return c->syncs.size() == before ? Fail(BASS_ERROR_HANDLE) : Ok();
}

// ---- test seam

bool BassTest_UseLoopback(bool on)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    const bool have = alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_TRUE;
    // Only a wish: it takes effect at the next BASS_Init, and a device already open keeps its
    // kind.
    l.loopbackWanted = on && have;
    return !on || have;
}

// Advances playback by exactly this many frames and appends them as interleaved stereo, two floats
// a frame. 600 frames are rendered as 256, 256 and 88. Without an output vector the sound is
// dropped but time still passes.
void BassTest_Render(int frames, std::vector<float>* out)
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    if (!l.init || !l.loopback || frames <= 0)
        return;
    constexpr int kChunk = 256;  // streams are refilled between chunks, as a worker would
    float buf[kChunk * 2];
    while (frames > 0) {
        const int n = std::min(frames, kChunk);
        UpdateStreams(l);
        l.render(l.dev, buf, n);
        if (out)
            out->insert(out->end(), buf, buf + n * 2);
        frames -= n;
    }
    // Collects buffers finished by the last chunk, so an end reached there is already pending for
    // BassTest_Pump.
    UpdateStreams(l);
}

void BassTest_Pump()
{
    PumpHook(nullptr);
}

int BassTest_LiveObjects()
{
    Lib& l = L();
    std::lock_guard<std::mutex> lk(l.m);
    // Needs no device, so a test can also check after BASS_Free that the count is back to 0.
    return (int)(l.samples.size() + l.channels.size());
}
