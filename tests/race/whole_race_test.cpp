// Whole races, headless: four computer-driven cars from the grid to the
// finish on each demo track, by fixed frame steps and a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RaceFixture.h"
#include "platform/d3d8/testing_d3d8.h"

namespace {

// A demo track's forward scene, or the fixture oval over a generated terrain
// with the fixture cars.
struct TrackCase {
    std::string name;
    std::string scene;  // empty: the fixture
};

std::vector<TrackCase> Tracks() {
    std::vector<TrackCase> t;
    g_TrackList.clear();
    ReadTrackList("Data/TrackList.txt");
    for (const TrackDesc& d : g_TrackList) {
        std::string name = d.Track_Fwd;
        name = name.substr(0, name.find('.'));
        t.push_back({name, std::string("Data/Scenes/") + d.Track_Fwd});
    }
    t.push_back({"fixture-oval", ""});
    return t;
}

std::unique_ptr<racefix::RaceScene> MakeScene(const TrackCase& track) {
    if (!track.scene.empty()) {
        g_CarList.clear();
        ReadCarList("Data/CarList.txt");
        return std::make_unique<racefix::RaceScene>(track.scene.c_str());
    }
    racefix::UseFixtureCars();
    // The tight ends of the oval carry speed limits.
    std::vector<Waypoint> oval = racefix::EllipseLoop(16, 130.0f, 80.0f);
    for (int i : {15, 0, 1, 7, 8, 9}) oval[i].Spd_L = 5.0f;
    auto ground = [](float x, float z) { return 2.0f * std::sin(x * 0.02f) + 1.5f * std::cos(z * 0.03f); };
    return std::make_unique<racefix::RaceScene>(racefix::MakeTerrain(400.0f, 101, ground), oval);
}

struct CarTrace {
    std::vector<float> x, z;
};

struct RaceResult {
    bool finished = false;
    int frames = 0;
    std::string bytes;  // every car's pose and race state, frame by frame
    CarTrace paths[4];
    float bestLap[4] = {};
    int resets[4] = {};
    float farthest[4] = {};  // largest distance from the waypoint line
    std::vector<Waypoint> loop;
    float size = 0;                // terrain extent
    std::vector<float> heights;    // 64 x 64 samples for the picture
    std::vector<std::string> faults;
};

float DistanceToLoop(const std::vector<Waypoint>& loop, float x, float z) {
    float best = 1e30f;
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i) {
        const Waypoint& a = loop[i];
        const Waypoint& b = loop[(i + 1) % n];
        const float dx = b.x - a.x, dz = b.z - a.z, l2 = dx * dx + dz * dz;
        float u = l2 > 0 ? ((x - a.x) * dx + (z - a.z) * dz) / l2 : 0.0f;
        u = std::clamp(u, 0.0f, 1.0f);
        best = std::min(best, std::hypot(x - (a.x + u * dx), z - (a.z + u * dz)));
    }
    return best;
}

bool Finite(const CCar& c) {
    const float v[] = {c.position[0], c.position[1], c.position[2], c.speed, c.heading, c.steerAngle, c.segmentProgress,
                       c.rotation._11, c.rotation._22, c.rotation._33, c.rubberBand, c.lapTime};
    for (float f : v)
        if (!std::isfinite(f)) return false;
    return true;
}

RaceResult RunRace(const TrackCase& track, float frameMs, int laps, unsigned seed, int frameCap) {
    RaceResult r;
    std::unique_ptr<racefix::RaceScene> made = MakeScene(track);
    racefix::RaceScene& scene = *made;
    if (!scene.logic || !scene.terra || scene.logic->path.points.size() < 2) {
        r.faults.push_back("no race in " + track.name);
        return r;
    }
    scene.Start(laps, 2, seed);
    const std::vector<Waypoint>& loop = scene.logic->path.points;
    r.loop = loop;
    r.size = std::max(scene.terra->sizeX, scene.terra->sizeZ);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            float y = 0;
            scene.terra->GetHeightAt(-r.size / 2 + r.size * (i + 0.5f) / 64, &y, r.size / 2 - r.size * (j + 0.5f) / 64);
            r.heights.push_back(y);
        }
    int lastLap[4] = {1, 1, 1, 1};
    uint8_t wasGhost[4] = {};
    for (int f = 0; f < frameCap; ++f) {
        g_Scene.Update(frameMs);
        r.frames = f + 1;
        bool all = true;
        std::vector<int> places;
        for (int i = 0; i < 4; ++i) {
            const CCar& c = g_Cars[i];
            if (!Finite(c)) r.faults.push_back("frame " + std::to_string(f) + ": car " + std::to_string(i) + " not finite");
            if (c.lap < lastLap[i]) r.faults.push_back("frame " + std::to_string(f) + ": lap went back");
            lastLap[i] = c.lap;
            // A reset puts the car down as a ghost.
            if (c.ghost && !wasGhost[i] && c.bonusKind != BonusGhostCar) ++r.resets[i];
            wasGhost[i] = c.ghost;
            places.push_back(c.racePosition);
            r.paths[i].x.push_back(c.position[0]);
            r.paths[i].z.push_back(c.position[2]);
            if (c.lap <= laps) r.farthest[i] = std::max(r.farthest[i], DistanceToLoop(loop, c.position[0], c.position[2]));
            r.bytes.append(reinterpret_cast<const char*>(c.position), sizeof c.position);
            r.bytes.append(reinterpret_cast<const char*>(&c.speed), sizeof c.speed);
            r.bytes.append(reinterpret_cast<const char*>(&c.heading), sizeof c.heading);
            r.bytes.append(reinterpret_cast<const char*>(&c.lap), sizeof c.lap);
            r.bytes.append(reinterpret_cast<const char*>(&c.reachedWaypoint), sizeof c.reachedWaypoint);
            if (c.lap <= laps) all = false;
        }
        if (scene.logic->countdown == 0) {
            std::sort(places.begin(), places.end());
            if (places != std::vector<int>({1, 2, 3, 4}))
                r.faults.push_back("frame " + std::to_string(f) + ": places not a permutation");
        }
        if (all) {
            r.finished = true;
            break;
        }
    }
    for (int i = 0; i < 4; ++i) r.bestLap[i] = g_Cars[i].bestLap;
    return r;
}

// Top-down picture: terrain heights in grey, the waypoint line in yellow and
// the four cars' paths in red, green, blue and white.
void WriteTracePicture(const TrackCase& track, const RaceResult& r) {
    const int w = 512, h = 512;
    if (r.heights.empty() || r.size <= 0) return;
    std::vector<uint8_t> rgba(w * h * 4, 255);
    const float half = r.size / 2;
    auto px = [&](float x) { return (int)((x + half) / r.size * (w - 1)); };
    auto pz = [&](float z) { return (int)((half - z) / r.size * (h - 1)); };
    const auto [lo, hi] = std::minmax_element(r.heights.begin(), r.heights.end());
    const float range = std::max(*hi - *lo, 1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float height = r.heights[(y * 64 / h) * 64 + x * 64 / w];
            const uint8_t g = (uint8_t)(50.0f + 120.0f * (height - *lo) / range);
            uint8_t* p = &rgba[(y * w + x) * 4];
            p[0] = p[1] = p[2] = g;
        }
    auto plot = [&](int x, int y, const uint8_t* c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::memcpy(&rgba[(y * w + x) * 4], c, 3);
    };
    auto line = [&](float x0, float z0, float x1, float z1, const uint8_t* c) {
        const int steps = 1 + (int)(std::hypot(px(x1) - px(x0), pz(z1) - pz(z0)));
        for (int k = 0; k <= steps; ++k) {
            const float t = (float)k / steps;
            plot(px(x0 + t * (x1 - x0)), pz(z0 + t * (z1 - z0)), c);
        }
    };
    const uint8_t yellow[3] = {255, 230, 0};
    const auto& loop = r.loop;
    for (size_t i = 0; i < loop.size(); ++i)
        line(loop[i].x, loop[i].z, loop[(i + 1) % loop.size()].x, loop[(i + 1) % loop.size()].z, yellow);
    const uint8_t colours[4][3] = {{230, 30, 30}, {30, 200, 30}, {40, 80, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i)
        for (size_t k = 1; k < r.paths[i].x.size(); ++k)
            if (std::hypot(r.paths[i].x[k] - r.paths[i].x[k - 1], r.paths[i].z[k] - r.paths[i].z[k - 1]) < 20.0f)
                line(r.paths[i].x[k - 1], r.paths[i].z[k - 1], r.paths[i].x[k], r.paths[i].z[k], colours[i]);
    Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/race-trace-" + track.name + ".png", w, h, rgba.data());
}

}  // namespace

TEST(WholeRace, FourComputerCarsFinishOnEveryTrack) {
    const int laps = 2;
    for (const TrackCase& track : Tracks()) {
        SCOPED_TRACE(track.name);
        const RaceResult r = RunRace(track, 20.0f, laps, 1234u, 9000);
        WriteTracePicture(track, r);
        for (const std::string& f : r.faults) ADD_FAILURE() << f;
        std::printf("%s: %d frames, best laps %.2f %.2f %.2f %.2f s, resets %d %d %d %d, off the line %.1f %.1f %.1f %.1f\n",
                    track.name.c_str(), r.frames, r.bestLap[0], r.bestLap[1], r.bestLap[2], r.bestLap[3], r.resets[0],
                    r.resets[1], r.resets[2], r.resets[3], r.farthest[0], r.farthest[1], r.farthest[2], r.farthest[3]);
        EXPECT_TRUE(r.finished) << "after " << r.frames << " frames";
        // A lap passes within 25 of every waypoint, so it is at least twice
        // the loop's extent less the reach on both sides; no car drives faster
        // than 1.4 times the fastest top speed, whose body velocity settles at
        // a third of that over the drag, four simulated seconds to the real one.
        float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
        for (const Waypoint& w : r.loop) {
            x0 = std::min(x0, w.x);
            x1 = std::max(x1, w.x);
            z0 = std::min(z0, w.z);
            z1 = std::max(z1, w.z);
        }
        const float fastest = 1.4f * 13.0f / 0.3f * 4.0f;
        const float shortest = 2.0f * (std::max(x1 - x0, z1 - z0) - 50.0f) / fastest;
        ASSERT_GT(shortest, 0.5f);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("car " + std::to_string(i));
            EXPECT_GT(r.bestLap[i], shortest);
            EXPECT_LE(r.resets[i], 3 * laps);
            EXPECT_LT(r.farthest[i], 45.0f);
        }
    }
}

TEST(WholeRace, SameSeedGivesTheSameRaceAndOtherFrameStepsFinish) {
    const TrackCase track = Tracks().back();  // the fixture oval
    SCOPED_TRACE(track.name);
    const RaceResult a = RunRace(track, 20.0f, 1, 77u, 20000);
    const RaceResult b = RunRace(track, 20.0f, 1, 77u, 20000);
    ASSERT_TRUE(a.finished);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_TRUE(a.bytes == b.bytes) << "traces differ";
    for (float ms : {10.0f, 33.0f}) {
        SCOPED_TRACE(ms);
        const RaceResult r = RunRace(track, ms, 1, 77u, (int)(200000 / ms));
        for (const std::string& f : r.faults) ADD_FAILURE() << f;
        EXPECT_TRUE(r.finished) << "after " << r.frames << " frames";
    }
}
