// Placeholder until the OpenAL implementation lands: every call fails cleanly.
#include "platform/bass/bass.h"

BOOL BASS_Init(int, DWORD, DWORD, HWND, const GUID*) { return FALSE; }
int BASS_ErrorGetCode() { return BASS_ERROR_INIT; }
BOOL BASS_Start() { return FALSE; }
BOOL BASS_Stop() { return FALSE; }
BOOL BASS_Free() { return FALSE; }
DWORD BASS_GetVolume() { return (DWORD)-1; }
BOOL BASS_SetVolume(DWORD) { return FALSE; }
BOOL BASS_SetConfig(DWORD, DWORD) { return FALSE; }
DWORD BASS_GetConfig(DWORD) { return (DWORD)-1; }
BOOL BASS_Set3DFactors(float, float, float) { return FALSE; }
BOOL BASS_Get3DFactors(float*, float*, float*) { return FALSE; }
BOOL BASS_Set3DPosition(const BASS_3DVECTOR*, const BASS_3DVECTOR*, const BASS_3DVECTOR*, const BASS_3DVECTOR*) { return FALSE; }
void BASS_Apply3D() {}
HSAMPLE BASS_SampleLoad(BOOL, const void*, QWORD, DWORD, DWORD, DWORD) { return 0; }
HCHANNEL BASS_SampleGetChannel(HSAMPLE, BOOL) { return 0; }
BOOL BASS_SampleStop(HSAMPLE) { return FALSE; }
BOOL BASS_SampleFree(HSAMPLE) { return FALSE; }
HSTREAM BASS_StreamCreateFile(BOOL, const void*, QWORD, QWORD, DWORD) { return 0; }
BOOL BASS_StreamFree(HSTREAM) { return FALSE; }
BOOL BASS_ChannelPlay(DWORD, BOOL) { return FALSE; }
BOOL BASS_ChannelPause(DWORD) { return FALSE; }
BOOL BASS_ChannelStop(DWORD) { return FALSE; }
DWORD BASS_ChannelIsActive(DWORD) { return BASS_ACTIVE_STOPPED; }
BOOL BASS_ChannelSetFlags(DWORD, DWORD) { return FALSE; }
BOOL BASS_ChannelSetAttributes(DWORD, int, int, int) { return FALSE; }
BOOL BASS_ChannelGetAttributes(DWORD, DWORD*, DWORD*, int*) { return FALSE; }
BOOL BASS_ChannelSet3DAttributes(DWORD, int, float, float, int, int, int) { return FALSE; }
BOOL BASS_ChannelSet3DPosition(DWORD, const BASS_3DVECTOR*, const BASS_3DVECTOR*, const BASS_3DVECTOR*) { return FALSE; }
HSYNC BASS_ChannelSetSync(DWORD, DWORD, QWORD, SYNCPROC*, void*) { return 0; }
BOOL BASS_ChannelRemoveSync(DWORD, HSYNC) { return FALSE; }
