// "Data/CarList.txt" and the car files it names.
#include <sstream>
#include <string>

#include "engine/Core.h"  // g_StartDirectory
#include "engine/Log.h"
#include "engine/MeshManager.h"
#include "race/DataLists.h"
#include "race/ListTokens.h"
#include "engine/TextTokens.h"

namespace {

// Reads the car file's tokens in order; false when the text ends first.
class CarFileReader {
public:
    CarFileReader(std::istream& in, CarDesc* car) : in_(in), c_(car) {}

    // The && chain fixes the order of the file and stops at the first missing token. Position
    // alone tells the two "Height" keys apart: the first follows the body mesh, the second the
    // wheel mesh. Fields read before the stop stay filled, so the log line can still name the car.
    bool Read() {
        return Key([&] { PlainValue(t_, "Name", c_->Name, sizeof c_->Name); }) &&
               Key([&] { FloatValue(t_, "MAX_SPEED", &c_->MAX_SPEED); }) &&
               Key([&] { FloatValue(t_, "MAX_REVERSE_SPEED", &c_->MAX_REVERSE_SPEED); }) &&
               Key([&] { FloatValue(t_, "ACCEL", &c_->ACCEL); }) &&
               Key([&] { FloatValue(t_, "MAX_STEER", &c_->MAX_STEER); }) &&
               Key([&] { FloatValue(t_, "STEER", &c_->STEER); }) &&
               Key([&] { FloatValue(t_, "MASS", &c_->MASS); }) &&
               Key([&] { FloatValue(t_, "front_spring", &c_->front_spring); }) &&
               Key([&] { FloatValue(t_, "rear_spring", &c_->rear_spring); }) &&
               Key([&] { IntValue(t_, "Refraction", &c_->Refraction); }) &&
               Name(c_->bodyMesh, sizeof c_->bodyMesh) &&
               Key([&] { FloatValue(t_, "Height", &c_->bodyHeight); }) &&
               Floats(c_->bodyOffset, 3) && Floats(c_->box1Size, 3) && Floats(c_->box1Pos, 3) &&
               Floats(c_->box2Size, 3) && Floats(c_->box2Pos, 3) &&
               Name(c_->wheelMesh, sizeof c_->wheelMesh) &&
               Key([&] { FloatValue(t_, "Height", &c_->wheelHeight); }) &&
               Floats(c_->wheelPoints[0], 3) && Floats(c_->wheelPoints[1], 3) && Floats(c_->wheelPoints[2], 3) &&
               Floats(c_->wheelPoints[3], 3) &&
               Name(c_->Sound, sizeof c_->Sound) &&
               Floats(&c_->EngineFreqLow, 1) && Floats(&c_->EngineFreqHigh, 1) && Floats(&c_->ratingSpeed, 1) &&
               Floats(&c_->ratingAccel, 1) && Floats(&c_->ratingHandling, 1) && Floats(&c_->ratingMass, 1);
    }

private:
    // The result tells only whether a token was there. What parse makes of that token is not
    // reported, so a wrong key does not end the reading.
    template <typename F>
    bool Key(F parse) {
        if (!NextListToken(in_, t_, kListTokenSize)) return false;
        parse();
        return true;
    }

    // Reads with the whole of t_ as the limit, where Key and Floats stop at kListTokenSize.
    bool Name(char* out, size_t size) {
        if (!NextListToken(in_, t_, sizeof t_)) return false;
        CopyText(out, size, t_);
        return true;
    }

    // Takes one bare number per token, without a key. If the text ends midway, the elements before
    // that point are already written.
    bool Floats(float* out, int count) {
        for (int i = 0; i < count; ++i) {
            if (!NextListToken(in_, t_, kListTokenSize)) return false;
            BareFloat(t_, &out[i]);
        }
        return true;
    }

    std::istream& in_;
    CarDesc* c_;
    // One buffer serves all the steps: each token overwrites the last, so a value must be copied
    // out before the next read.
    char t_[kListLongTokenSize] = {};
};

// The reference is stored even when no mesh comes back for it; scaling and textures are then
// skipped.
void LoadScaled(const char* file, float height, MeshRef* ref) {
    *ref = g_MeshManager.Load(file, "Meshes/Cars/");
    CMesh* mesh = g_MeshManager.GetMesh(*ref);
    if (!mesh) return;
    mesh->ScaleToSizeY(height);
    mesh->LoadTextures();
}

}  // namespace

// Fills a local car first, so *out is untouched when the result is false.
bool ReadCarFile(std::istream& in, CarDesc* out) {
    CarDesc car;
    if (!CarFileReader(in, &car).Read()) {
        g_Log.Write((std::string("Car file of ") + car.Name + " ends early; the car is left out").c_str());
        return false;
    }
    // The speedometer, the engine sound and the dust divide by both.
    if (!(car.MAX_SPEED > 0) || !(car.MAX_REVERSE_SPEED < 0)) {
        // The negated comparisons also refuse a NaN, for which both > and < are false.
        g_Log.Write((std::string("Car file of ") + car.Name +
                     ": MAX_SPEED must be above 0 and MAX_REVERSE_SPEED below 0; the car is left out")
                        .c_str());
        return false;
    }
    *out = car;
    return true;
}

// Appends to g_CarList only after a full, valid read. A car left out takes no place, so the cars
// after it move up one index.
void ReadCarFile(const char* listName, const char* path) {
    (void)listName;
    std::string text;
    if (ReadListText(path, &text)) {
        std::istringstream in(text);
        CarDesc car;
        if (ReadCarFile(in, &car)) g_CarList.push_back(car);
    }
    // The list and car paths are relative, so the start directory is made current again whether or
    // not the file could be read.
    if (g_StartDirectory[0]) SetCurrentDirectoryA(g_StartDirectory);
}

// Ends at the list's end token or at the end of the text. Tokens that are not a Name entry are
// passed over.
void ReadCarListNames(std::istream& in, std::vector<NameEntry>* files) {
    char t[kListTokenSize];
    while (NextListToken(in, t, sizeof t) && !IsListEnd(t)) {
        NameEntry e;
        if (QuotedValue(t, "Name", e.name, sizeof e.name)) files->push_back(e);
    }
}

void ReadCarList(const char* path) {
    std::string text;
    if (!ReadListText(path, &text)) return;
    std::istringstream in(text);
    std::vector<NameEntry> files;
    ReadCarListNames(in, &files);
    for (const NameEntry& f : files) ReadCarFile(f.name, (std::string("Data\\Cars\\") + f.name).c_str());
    if (g_StartDirectory[0]) SetCurrentDirectoryA(g_StartDirectory);
    // Meshes are loaded once the list has its final size, because LoadScaled gets pointers into
    // its elements and a later push_back could move them. The loop covers the whole list,
    // including cars that were in it before this call.
    for (CarDesc& car : g_CarList) {
        LoadScaled(car.bodyMesh, car.bodyHeight, &car.bodyMeshRef);
        LoadScaled(car.wheelMesh, car.wheelHeight, &car.wheelMeshRef);
    }
}
