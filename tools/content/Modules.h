// The generator's modules, each writing one kind of asset; main.cpp runs them
// in order.
#pragma once

namespace content {

void MakeWritableFolders();      // Folders.cpp
void BakeFont();                 // TextRenderer.cpp
void PaintTerrainTextures();     // TerrainTextures.cpp
void PaintEffectTextures();      // EffectTextures.cpp
void PaintLoadingScreen();       // LoadingScreen.cpp
void BuildMeshes();              // Meshes.cpp
void WriteCarFiles();            // CarFiles.cpp (after BuildMeshes)
void PaintTrackTextures();       // TrackTextures.cpp
void WriteDemoScene();           // demo_scene.cpp
void WriteTracks();              // tracks.cpp
void PaintHudTextures();         // HudTextures.cpp (after the tracks: it paints their minimaps)
void WriteRaceLists();           // RaceLists.cpp
void SynthesiseSoundEffects();   // SoundEffects.cpp
void ComposeMusic();             // Music.cpp
void MakeGui();                  // GuiSkin.cpp, GuiDescription.cpp

}  // namespace content
