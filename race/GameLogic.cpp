// The race controller node: descriptor, construction, Init, the scene-file
// body, Start, Pause, Resume, Stop, Release and the front end's queries; the
// race's globals.
#include <cstdio>
#include <cstring>
#include <ostream>

#include "engine/Log.h"
#include "engine/Mesh.h"
#include "engine/Sound.h"
#include "race/DataLists.h"
#include "race/TNode_GFX_Physics.h"
#include "race/TNode_GameLogic.h"
#include "scene/TNode_Fade.h"
#include "scene/TScene.h"
#include "terrain/BodyTokens.h"
#include "terrain/TNode_Terra.h"

TNode_GameLogic* g_GameLogic = nullptr;
// Car indexes in running order; Start puts back 0, 1, 2, 3 for each race.
int g_RaceOrder[4] = {0, 1, 2, 3};
CParticles g_DustParticles;
int g_SlowEffect = 0;
PositionalSound g_CrashSounds[7];
ResourceId g_BonusSound2D;
PositionalSound g_BonusSound3D;
ResourceId g_BeepSample;
ResourceId g_EngineChannels[4];
ResourceId g_MusicStream;
std::vector<NameEntry> g_RaceMusicList;
int g_RaceMusicIndex = 0;
float g_AudioTimer = 0.0f;

int g_CameraMode = 1;
D3DXVECTOR3 g_CameraEye(0.0f, 50.0f, 0.0f);
float g_CameraYaw = 0.0f;
float g_CameraPitch = 0.0f;

namespace {

// The six default vertices of the unit bonus quad: two triangles facing +z.
void DefaultBonusQuad(BillboardVertex* q) {
    // Each row is x, y, u, v. The quad spans -1 to 1, and u stops at 0.25 because the texture
    // holds four icons side by side; DrawIcons adds 0.25 per kind to reach the others. v is 1 at
    // the bottom edge since texture rows run downwards.
    static const float corners[6][4] = {{-1, -1, 0, 1},   {-1, 1, 0, 0},     {1, -1, 0.25f, 1},
                                        {1, 1, 0.25f, 0}, {1, -1, 0.25f, 1}, {-1, 1, 0, 0}};
    for (int i = 0; i < 6; ++i)
        q[i] = BillboardVertex(D3DXVECTOR3(corners[i][0], corners[i][1], 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f),
                               corners[i][2], corners[i][3], 0xFFFFFFFF);
}

// Gives null when the link list is too short, the entry is empty, or the linked node is absent or
// of another type, so callers need just one test before they touch the fade.
TNode_Fade* FadeOf(const TNode_GameLogic& n) {
    if (n.links.size() <= TNode_GameLogic::LinkFade || !n.links[TNode_GameLogic::LinkFade]) return nullptr;
    return dynamic_cast<TNode_Fade*>(n.links[TNode_GameLogic::LinkFade]->node);
}

}  // namespace

TNode* TNode_GameLogic_Desc::Create() { return new TNode_GameLogic; }

// A source of another type is not an error: the caller then gets a node as the constructor leaves
// it.
TNode* TNode_GameLogic_Desc::Clone(TNode* source) {
    TNode_GameLogic* copy = new TNode_GameLogic;
    if (TNode_GameLogic* s = dynamic_cast<TNode_GameLogic*>(source)) copy->CopyFrom(*s);
    return copy;
}

TNode_Desc* TNode_GameLogic::Desc() {
    // Built on the first call and shared by every node of this type, so the returned pointer stays
    // valid and must not be deleted.
    static TNode_GameLogic_Desc desc;
    return &desc;
}

TNode_Desc* TNode_GameLogic::GetDesc() { return Desc(); }

// The quad is filled here and not in Init, so DrawIcons has valid corners to work from on any
// node.
TNode_GameLogic::TNode_GameLogic() { DefaultBonusQuad(bonusQuad); }

// The node owns its NodeRef objects. The global pointer is cleared only if it still names this
// node, so deleting a clone does not detach the controller that Init registered.
TNode_GameLogic::~TNode_GameLogic() {
    for (NodeRef* link : links) delete link;
    links.clear();
    if (g_GameLogic == this) g_GameLogic = nullptr;
}

// Looked up through the link on each call, not cached; Start uses the null result to decide
// whether a race world can be built.
TNode_Terra* TNode_GameLogic::Terrain() const {
    if (links.size() <= LinkTerra || !links[LinkTerra]) return nullptr;
    return dynamic_cast<TNode_Terra*>(links[LinkTerra]->node);
}

// Sets defaults, loads the lasting resources and registers the node as g_GameLogic; with several
// nodes the last one initialised wins. The physics world and the cars are left to Start, which
// needs the terrain.
void TNode_GameLogic::Init() {
    position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    scale = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    radius = 0.0f;
    dirty = 2;
    path.lineVB = ResourceId();
    path.selected = 0;
    path.count = 0;

    sphereMesh = g_MeshManager.Load("Sphere.emd", "Meshes/");
    // The mesh may be missing; RenderBonuses tests for that again before it draws the bubbles.
    if (CMesh* m = g_MeshManager.GetMesh(sphereMesh)) {
        m->ScaleToSizeY(4.0f);
        m->LoadTextures();
        m->translucent = 1;
    }

    for (NodeRef* link : links) delete link;
    links.clear();
    // The push order must match the Link indexes used to read the list, such as LinkTerra and
    // LinkFade. A search that finds nothing still takes its place, so the later entries keep their
    // index.
    links.push_back(new NodeRef(TScene::FindNodeByType("Terra")));
    links.push_back(new NodeRef(TScene::FindNodeByName("st_line")));
    links.push_back(new NodeRef(TScene::FindNodeByName("HUD")));
    links.push_back(new NodeRef(TScene::FindNodeByName("Font")));
    links.push_back(new NodeRef(TScene::FindNodeByName("Fade")));

    bonusCount = 4;
    laps = 4;
    // Each of the four car slots starts with a different car type, equal to its own index.
    for (int i = 0; i < 4; ++i) carType[i] = i;

    LoadRaceSounds();
    ReadRaceMusicList("Data//SoundTrack.txt");

    g_GameLogic = this;

    countdown = 0;
    countdownMs = 0.0f;
    cameraDistance = 30.0f;
    viewedCar = 0;
    pickedCellX = pickedCellZ = -1;
    dustCells.clear();
    editorEnabled = 1;
    cameraYaw = 90.0f;

    g_DustParticles.Init(g_Scene.device, false);
    g_DustParticles.texture = g_TextureManager.Load("roller.tga", "Texture/", true);
    // Room for the six vertices of one quad; DrawIcons rewrites this buffer for each bonus item it
    // draws.
    g_BufferManager.CreateVB(bonusVB, 0x152, 6);
    bonusTexture = g_TextureManager.Load("Bonuses.tga", "Texture/", true);

    shadowMode = 2;
    terraLayerOnCars = 1;
    dustMode = 1;
    slowMotionTrails = 1;
    reflectionMode = 2;
    fastPhysics = 1;

    // Must follow the defaults above, since a low detail level overrides shadowMode. Below 5
    // shadows are off and no targets are created; levels 5 and 6 get 256 by 256 targets, and 7
    // upwards get 512 by 512.
    if (TScene::GetSceneLOD() < 5) {
        shadowMode = 0;
    } else {
        const int s = TScene::GetSceneLOD() > 6 ? 512 : 256;
        shadowDepth = g_TextureManager.CreateTarget(s, s, 2, true);
        shadowTarget = g_TextureManager.CreateTarget(s, s, 1, true);
    }
}

// Writes the waypoint count, one line per waypoint, the dust cell count and one line per cell.
// Load reads the same fields in the same order, so the two must change together. The count comes
// from path.count but the lines from path.points, so both have to agree or the reader loses its
// place.
void TNode_GameLogic::Save(std::ostream& out) {
    out << path.count << "\n";
    for (const Waypoint& w : path.points)
        out << w.x << " " << w.y << " " << w.z << " " << w.UseTr << " " << w.Spd_L << "\n";
    out << dustCells.size() << "\n";
    for (const DustCell& c : dustCells) out << c.x << " " << c.z << "\n";
}

// Counts are checked against what the body holds: a count outside 0..65535
// ends the body, and a body that ends or breaks early keeps the entries read
// in full before it.
void TNode_GameLogic::Load(std::istream& in) {
    path.points.clear();
    path.count = 0;
    int n = 0;
    BodyRead r = ReadBodyInt(in, &n);
    if (r == Got && (n < 0 || n > 65535)) r = SkipToBodyEnd(in);
    // Stays true only while every value so far was read; it ends the loop at the first bad
    // waypoint and later decides whether the dust cells can be read at all.
    bool whole = r == Got;
    for (int i = 0; whole && i < n; ++i) {
        Waypoint w;
        // The && chain reads the fields in file order and stops at the first failure, so a
        // half-read waypoint never reaches the list.
        whole = ReadBodyFloats(in, &w.x, &w.y, &w.z) == Got && ReadBodyInt(in, &w.UseTr) == Got &&
                ReadBodyFloat(in, &w.Spd_L) == Got;
        if (whole) path.points.push_back(w);
    }
    // The cast cannot lose anything, because n was limited to 65535. The count is taken from the
    // list, not from n, so it is right after a short read too.
    path.count = (uint16_t)path.points.size();
    RebuildWaypointLine();
    path.selected = -1;
    // After a broken waypoint the stream is no longer at the dust cell count, so whatever follows
    // must not be taken for it.
    if (!whole) return;
    int m = 0;
    if (ReadBodyInt(in, &m) != Got) return;
    if (m < 0 || m > 65535) {
        SkipToBodyEnd(in);
        return;
    }
    for (int i = 0; i < m; ++i) {
        DustCell c;
        if (ReadBodyInts(in, &c.x, &c.z) != Got) return;
        dustCells.push_back(c);
    }
}

// Begins a race and can be called again to restart one. The links are settled first because the
// world, the cars and the fade reset depend on them; the sounds come last, once the old ones are
// freed.
void TNode_GameLogic::Start() {
    // A node whose links were not set up gets a full list of empty references, which makes the
    // indexed access below valid.
    if (links.size() < LinkCount) {
        for (NodeRef* link : links) delete link;
        links.clear();
        for (int i = 0; i < LinkCount; ++i) links.push_back(new NodeRef);
    }
    // Only links that do not resolve are searched for again, so a working one is kept.
    if (!Terrain()) *links[LinkTerra] = TScene::FindNodeByType("Terra");
    if (!links[LinkFade]->node) *links[LinkFade] = TScene::FindNodeByName("Fade");
    if (Terrain()) {
        // The world has to exist before the cars are placed, since their bodies live in it and go
        // with it in Stop.
        CreatePhysicsWorld();
        PlaceCarsOnGrid();
    } else {
        g_Log.Write("GameLogic: the scene has no Terra node; no race world and no cars.");
    }

    countdown = 5;
    countdownMs = 0.0f;
    messageTimer = 0.0f;
    viewedCar = 0;
    dustTimer = 0.0f;
    cameraDistance = 125.0f;
    bonusFlash = 0.0f;
    finishTimer = 0.0f;
    g_CameraEye = D3DXVECTOR3(0.0f, 50.0f, 0.0f);
    // Corrects by a single turn: 370 becomes 10 and -30 becomes 330. A yaw more than one turn
    // outside the range would still be outside afterwards.
    if (cameraYaw > 360.0f) cameraYaw -= 360.0f;
    if (cameraYaw < 0.0f) cameraYaw += 360.0f;
    for (BonusItem& b : bonuses) {
        // Kind 0 marks an empty slot, which the bonus drawing skips.
        b.kind = 0;
        b.timer = 0.0f;
    }
    // Clears a fade that an earlier race may have left on the screen.
    if (TNode_Fade* fade = FadeOf(*this)) {
        fade->alpha = 0.0f;
        fade->fadeIn = 0;
    }
    for (int i = 0; i < 4; ++i) g_RaceOrder[i] = i;
    // A restart loads the engines and the first music anew: the ones of the
    // earlier start are freed first, so restarts do not pile up sounds.
    for (ResourceId& engine : g_EngineChannels) {
        if (engine >= 0) g_Sound.FreeSample(engine);
        engine = ResourceId();
    }
    if (g_MusicStream >= 0) g_Sound.FreeStream(g_MusicStream);
    g_MusicStream = ResourceId();
    StartRaceSounds();
}

// Holds the engines of the cars present, the music and the beep. Resume handles the same set, so a
// sound added to one belongs in the other as well.
void TNode_GameLogic::Pause() {
    for (int i = 0; i < 4; ++i)
        if (IsPresent(i)) g_Sound.PauseSample(g_EngineChannels[i]);
    g_Sound.PauseStream(g_MusicStream);
    g_Sound.PauseSample(g_BeepSample);
}

void TNode_GameLogic::Resume() {
    for (int i = 0; i < 4; ++i)
        if (IsPresent(i)) g_Sound.ResumeSample(g_EngineChannels[i]);
    g_Sound.ResumeStream(g_MusicStream);
    g_Sound.ResumeSample(g_BeepSample);
}

// Ends the race but keeps the buffers, textures and car meshes, which go in Release; Start can
// therefore follow directly.
void TNode_GameLogic::Stop() {
    if (g_Simulator) {
        neSimulator::DestroySimulator(g_Simulator);
        // Cleared so that a second Stop does not destroy the same world again.
        g_Simulator = nullptr;
    }
    // The bodies went with the world.
    for (CCar& car : g_Cars) car.body = nullptr;
    if (TNode_Fade* fade = FadeOf(*this)) {
        fade->alpha = 0.0f;
        fade->fadeIn = 0;
    }
    StopRaceSounds();
}

// Frees what Init and Start loaded. Sound ids are tested for being 0 or more, as a negative one
// means nothing is loaded, and are reset after freeing so that a repeated call does not free the
// same sound twice.
void TNode_GameLogic::Release() {
    dustCells.clear();
    path.points.clear();
    path.count = 0;
    g_BufferManager.ReleaseVB(path.lineVB);
    g_BufferManager.ReleaseVB(bonusVB);
    g_DustParticles.Release();
    g_TextureManager.Release(shadowDepth);
    g_TextureManager.Release(shadowTarget);
    shadowDepth = TextureRef();
    shadowTarget = TextureRef();
    for (int i = 0; i < 4; ++i) {
        if (g_EngineChannels[i] >= 0) g_Sound.FreeSample(g_EngineChannels[i]);
        g_EngineChannels[i] = ResourceId();
        if (IsPresent(i)) g_Cars[i].Release();
    }
    for (int k = 6; k >= 0; --k) {
        if (g_CrashSounds[k].sample >= 0) g_Sound.FreeSample(g_CrashSounds[k].sample);
        g_CrashSounds[k].sample = ResourceId();
    }
    if (g_BonusSound3D.sample >= 0) g_Sound.FreeSample(g_BonusSound3D.sample);
    g_BonusSound3D.sample = ResourceId();
    if (g_BonusSound2D >= 0) g_Sound.FreeSample(g_BonusSound2D);
    g_BonusSound2D = ResourceId();
    if (g_BeepSample >= 0) g_Sound.FreeSample(g_BeepSample);
    g_BeepSample = ResourceId();
    if (g_MusicStream >= 0) g_Sound.FreeStream(g_MusicStream);
    g_MusicStream = ResourceId();
}

// Copies field by field, so a new member has to be added here or a clone keeps the constructor's
// value. The cars, the physics world and the sounds are globals and are not touched. The memcpy
// calls need element types that can be copied as plain bytes.
void TNode_GameLogic::CopyFrom(const TNode_GameLogic& s) {
    CopyBase(s);
    terraLayerOnCars = s.terraLayerOnCars;
    shadowMode = s.shadowMode;
    reflectionMode = s.reflectionMode;
    dustMode = s.dustMode;
    slowMotionTrails = s.slowMotionTrails;
    fastPhysics = s.fastPhysics;
    shadowTarget = s.shadowTarget;
    shadowDepth = s.shadowDepth;
    std::memcpy(carType, s.carType, sizeof carType);
    viewedCar = s.viewedCar;
    countdown = s.countdown;
    countdownMs = s.countdownMs;
    cameraDistance = s.cameraDistance;
    cameraYaw = s.cameraYaw;
    messageTimer = s.messageTimer;
    editKeyZ = s.editKeyZ;
    editKeyC = s.editKeyC;
    editKeyL = s.editKeyL;
    finishTimer = s.finishTimer;
    dustTimer = s.dustTimer;
    laps = s.laps;
    bonusFlash = s.bonusFlash;
    bonusCount = s.bonusCount;
    std::memcpy(bonuses, s.bonuses, sizeof bonuses);
    std::memcpy(bonusQuad, s.bonusQuad, sizeof bonusQuad);
    bonusVB = s.bonusVB;
    bonusTexture = s.bonusTexture;
    pickedCellX = s.pickedCellX;
    pickedCellZ = s.pickedCellZ;
    editorEnabled = s.editorEnabled;
    dustCells = s.dustCells;
    path = s.path;
    gizmoAxis = s.gizmoAxis;
    sphereMesh = s.sphereMesh;
}

// Sets the level on every entry of g_Cars, the player's car 0 included.
void TNode_GameLogic::SetAiLevel(int level) {
    for (CCar& car : g_Cars) car.aiLevel = level;
}

// The player always drives car 0, here and in the best lap query.
int TNode_GameLogic::GetPlayerPosition() { return g_Cars[0].racePosition; }

float TNode_GameLogic::GetPlayerBestLap() { return g_Cars[0].bestLap; }
