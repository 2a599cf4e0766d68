// Our own stand-in for the part of the BASS audio library that the game uses:
// samples, file streams (.wav PCM 8/16-bit, .ogg Vorbis), channels, volumes,
// the 3D listener and end-of-stream syncs, on OpenAL Soft and libvorbisfile.
// Constants keep BASS's numeric values.
//
// Where we differ from the original:
// - Sync procedures run on the game thread, from the Windows layer's message
//   pump (PeekMessageA / GetMessageA), never on an audio thread. So a sync may
//   free its own stream and load the next one without any lock.
// - BASS_SetVolume changes the game's own output only, never the system mixer.
// - Handles are never reused: a freed handle stays invalid.
// - BASS_ChannelSetFlags also accepts a sample handle and sets the flags on
//   the sample's channels (so a loop set right after a play takes effect).
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

#ifndef CALLBACK
#define CALLBACK
#endif

typedef uint64_t QWORD;
typedef DWORD HSAMPLE;
typedef DWORD HSTREAM;
typedef DWORD HCHANNEL;
typedef DWORD HSYNC;

// handle: the sync; channel: the stream; data: 0 for BASS_SYNC_END.
typedef void(CALLBACK SYNCPROC)(HSYNC handle, DWORD channel, DWORD data, void* user);

struct BASS_3DVECTOR {
    float x, y, z;  // left-handed, like the game's world: x right, y up, z forward
};

// Error codes (BASS_ErrorGetCode, per thread).
#define BASS_OK 0
#define BASS_ERROR_MEM 1
#define BASS_ERROR_FILEOPEN 2
#define BASS_ERROR_DRIVER 3
#define BASS_ERROR_HANDLE 5
#define BASS_ERROR_FORMAT 6
#define BASS_ERROR_POSITION 7
#define BASS_ERROR_INIT 8
#define BASS_ERROR_START 9
#define BASS_ERROR_ALREADY 14
#define BASS_ERROR_NOCHAN 18
#define BASS_ERROR_ILLTYPE 19
#define BASS_ERROR_ILLPARAM 20
#define BASS_ERROR_NO3D 21
#define BASS_ERROR_DEVICE 23
#define BASS_ERROR_NOPLAY 24
#define BASS_ERROR_FREQ 25
#define BASS_ERROR_NOTFILE 27
#define BASS_ERROR_EMPTY 31
#define BASS_ERROR_CREATE 33
#define BASS_ERROR_NOTAVAIL 37
#define BASS_ERROR_DECODE 38
#define BASS_ERROR_FILEFORM 41
#define BASS_ERROR_UNKNOWN -1

// BASS_Init flags.
#define BASS_DEVICE_8BITS 1
#define BASS_DEVICE_MONO 2
#define BASS_DEVICE_3D 4

// BASS_SetConfig options. Volumes are 0..100.
#define BASS_CONFIG_BUFFER 0        // stream buffer length, ms
#define BASS_CONFIG_UPDATEPERIOD 1
#define BASS_CONFIG_GVOL_SAMPLE 4
#define BASS_CONFIG_GVOL_STREAM 5

// Sample and stream flags.
#define BASS_SAMPLE_8BITS 1
#define BASS_SAMPLE_MONO 2
#define BASS_SAMPLE_LOOP 4
#define BASS_SAMPLE_3D 8            // mixed down to mono so it can be positioned
#define BASS_SAMPLE_SOFTWARE 16
#define BASS_SAMPLE_MUTEMAX 32      // silent beyond the maximum distance

// BASS_ChannelIsActive results.
#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1
#define BASS_ACTIVE_STALLED 2
#define BASS_ACTIVE_PAUSED 3

// 3D modes.
#define BASS_3DMODE_NORMAL 0
#define BASS_3DMODE_RELATIVE 1
#define BASS_3DMODE_OFF 2

// Sync types (only BASS_SYNC_END is delivered).
#define BASS_SYNC_END 2
#define BASS_SYNC_MIXTIME 0x40000000
#define BASS_SYNC_ONETIME 0x80000000

// device: -1 or 1 = the default output, 0 = no sound. win may be null.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const GUID* clsid);
int BASS_ErrorGetCode();
BOOL BASS_Start();
BOOL BASS_Stop();
BOOL BASS_Free();           // frees every sample and stream; pending syncs are dropped
DWORD BASS_GetVolume();     // 0..100, (DWORD)-1 before BASS_Init
BOOL BASS_SetVolume(DWORD volume);
BOOL BASS_SetConfig(DWORD option, DWORD value);
DWORD BASS_GetConfig(DWORD option);

// A negative factor keeps its current value. Roll-off: inverse distance,
// clamped, with the reference at each channel's minimum distance.
BOOL BASS_Set3DFactors(float distf, float rollf, float doppf);
BOOL BASS_Get3DFactors(float* distf, float* rollf, float* doppf);
// Listener; a null vector keeps its value. front and top are given together;
// when they are parallel the orientation is kept.
BOOL BASS_Set3DPosition(const BASS_3DVECTOR* pos, const BASS_3DVECTOR* vel,
                        const BASS_3DVECTOR* front, const BASS_3DVECTOR* top);
// 3D changes (listener, factors, channels) take effect here.
void BASS_Apply3D();

// mem must be FALSE: file is a path. offset 0 and length 0 (the whole file).
HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags);
// A stopped channel of the sample is reused unless onlynew; with all `max`
// channels busy, fails with BASS_ERROR_NOCHAN.
HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew);
BOOL BASS_SampleStop(HSAMPLE handle);
BOOL BASS_SampleFree(HSAMPLE handle);   // its channels become invalid

// Decoded as it plays, not whole. Same rules for mem, offset and length.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
BOOL BASS_StreamFree(HSTREAM handle);

// handle: a sample channel or a stream.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelPause(DWORD handle);
BOOL BASS_ChannelStop(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);  // BASS_ACTIVE_*; 0 for a bad handle
BOOL BASS_ChannelSetFlags(DWORD handle, DWORD flags);  // BASS_SAMPLE_LOOP
// freq: Hz (pitch relative to the file's rate), 0 = the file's rate, -1 keeps.
// volume: 0..100, -1 keeps. pan: -100..100, -101 keeps; it moves 2D mono
// channels only (stereo ones stay centred, 3D ones follow their position).
BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan);
BOOL BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan);
// mode, angles and outvol: -1 keeps; min and max: <= 0 keeps.
BOOL BASS_ChannelSet3DAttributes(DWORD handle, int mode, float min, float max, int iangle, int oangle, int outvol);
// A null vector keeps its value.
BOOL BASS_ChannelSet3DPosition(DWORD handle, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                               const BASS_3DVECTOR* vel);
// Streams only; type BASS_SYNC_END (optionally | BASS_SYNC_ONETIME), param 0.
// It fires once the end has been heard, also at each pass of a looping stream.
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user);
BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
