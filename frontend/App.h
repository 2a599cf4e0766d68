// The game's application object: the framework's hooks for the game.
#pragma once

#include "engine/Core.h"
#include "engine/Font.h"

class C_App : public ICore {
public:
    // Registers every node and component kind, so they are there before WinMain.
    C_App();

    void SaveSettings(std::ostream& out) override;
    void LoadSettings(std::istream& in) override;
    void InitRenderStates() override;
    void SetDefaultSettings() override;
    void LoadContent() override;
    void OnDeviceLost() override;
    void OnDeviceRestored() override;
    void ProcessKeyboard() override;
    void ProcessMouse() override;
    void ProcessCommands() override;
    void UpdateLabels() override;
    void Update(float stepMs) override;
    void Render() override;
    void OnShutdown() override;
};

extern C_App g_App;
extern CFont g_AppFont;

// "game.ini", one value a line.
extern int g_SoundVolume;     // 0..100
extern int g_MusicVolume;     // 0..100
extern int g_GraphicDetail;   // 0..7
extern int g_SavedBrightness;

// A float's bits as a render-state value.
DWORD FtoDW(float f);
