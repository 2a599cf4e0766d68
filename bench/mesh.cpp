// bench_mesh: loading a 50k-triangle .emd mesh through a fresh mesh manager,
// against merely reading the file's bytes.
//   load_ms: median of 50 loads (parse, corner unification, buffer creation)
//   read_ms: median of 50 plain reads of the same file
//   parse_ms: median of 50 runs of the reader alone over the bytes in memory
//   ratio:   load_ms / read_ms
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/EmdFile.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/win32.h"
#include "tests/common/HeadlessDevice.h"

namespace {

// A rolling heightfield of n x n quads, one normal and one UV pair per vertex.
EmdSource Grid(int n) {
    // Stores the vertices row by row, n + 1 to a row, so vertex (x, z) has index z * (n + 1) + x.
    // The index loop below depends on this order.
    std::vector<EmdSimpleVertex> v;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            // Integer arithmetic makes the heights the same on every run, from 0 to 0.5 * 16 / 17,
            // about 0.47. At x = 1, z = 1 the remainder is 20 % 17 = 3 and the height about 0.09.
            float h = 0.5f * static_cast<float>((x * 7 + z * 13) % 17) / 17.0f;
            v.push_back({{static_cast<float>(x), h, static_cast<float>(z)},
                         {0.0f, 1.0f, 0.0f},
                         static_cast<float>(x) / n,
                         static_cast<float>(z) / n});
        }
    std::vector<uint32_t> idx;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // For n = 159 the quad at x = 0, z = 1 has a = 160, b = 161, c = 320 and d = 321.
            uint32_t a = z * (n + 1) + x, b = a + 1, c = a + (n + 1), d = c + 1;
            for (uint32_t i : {a, c, b, b, c, d}) idx.push_back(i);
        }
    EmdSource s;
    EmdSourceMaterial m;
    m.texture1 = "none";  // no texture file: the figure is the mesh's own
    m.texture2 = "none";
    s.materials.push_back(m);
    s.parts.push_back(EmdMakeSimplePart("grid", v.data(), v.size(), idx.data(), idx.size(), 0));
    return s;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Averages the two middle values of an even count: for 50 runs, sorted elements 24 and 25. It
// needs at least one timing.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Sets window even when it returns null. The caller needs both, as the managers take the device
// together with its window.
IDirect3DDevice8* MakeDevice(HWND& window) {
    window = headless::MakeWindow("BenchMesh", "bench_mesh", 320, 240, Proc);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!window || !d3d) return nullptr;
    D3DPRESENT_PARAMETERS pp = headless::PresentParams(window, 320, 240);
    IDirect3DDevice8* device = nullptr;
    if (FAILED(headless::CreateDevice(d3d, pp, &device)))
        return nullptr;
    return device;
}

}  // namespace

int main() {
    const int runs = 50;
    const std::string path = "bench_mesh_grid.emd";
    // 159 * 159 quads make 50562 triangles from 160 * 160 = 25600 vertices. The file goes to the
    // working folder and is removed after the last load.
    EmdSource grid = Grid(159);
    if (!EmdWriteFile(path.c_str(), grid)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    size_t triangles = grid.parts[0].groups[0].vertexIndices.size() / 3;

    HWND window = nullptr;
    IDirect3DDevice8* device = MakeDevice(window);
    if (!device) {
        std::fprintf(stderr, "no Direct3D device\n");
        return 1;
    }
    g_BufferManager.SetDevice(device, window);
    g_TextureManager.quiet = 1;

    std::vector<double> reads, loads;
    size_t bytes = 0;
    for (int i = 0; i < runs; ++i) {
        // The timing covers opening, finding the size, allocating, reading and closing. The buffer
        // is freed at the end of the pass, after the clock has been read.
        auto t0 = std::chrono::steady_clock::now();
        FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        bytes = static_cast<size_t>(std::ftell(f));
        std::fseek(f, 0, SEEK_SET);
        std::unique_ptr<uint8_t[]> data(new uint8_t[bytes]);
        size_t got = std::fread(data.get(), 1, bytes, f);
        std::fclose(f);
        reads.push_back(Ms(std::chrono::steady_clock::now() - t0));
        if (got != bytes) return 1;
    }
    std::vector<double> parses;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        // bytes comes from the read loop above, so that loop must run first. This read is not
        // timed, which keeps the disk out of parse_ms.
        std::vector<uint8_t> image(bytes);
        size_t got = std::fread(image.data(), 1, bytes, f);
        std::fclose(f);
        if (got != bytes) return 1;
        for (int i = 0; i < runs; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            // A new model for each run, so that no run profits from storage an earlier one
            // allocated. It is destroyed after the timing is taken.
            EmdModel model;
            if (FAILED(EmdRead(image.data(), image.size(), model))) return 1;
            parses.push_back(Ms(std::chrono::steady_clock::now() - t0));
        }
    }
    for (int i = 0; i < runs; ++i) {
        // A manager kept between runs could answer Load with the mesh it already holds, and the
        // timing would then miss the parsing and buffer creation.
        MeshManager manager;
        manager.SetDevice(device, window);
        manager.quiet = 1;
        auto t0 = std::chrono::steady_clock::now();
        MeshRef ref = manager.Load(path.c_str(), "");
        loads.push_back(Ms(std::chrono::steady_clock::now() - t0));
        CMesh* mesh = manager.GetMesh(ref);
        // Checked after the clock stops. Grid makes a single part with a single material, so one
        // mesh is expected.
        if (!mesh || mesh->meshCount != 1) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        // Frees this run's mesh outside the timing, before the next manager starts.
        manager.ReleaseAll();
    }
    std::remove(path.c_str());

    double load = Median(loads), read = Median(reads);
    std::printf("triangles: %zu\n", triangles);
    std::printf("file_mb: %.3f\n", bytes / 1048576.0);
    std::printf("load_ms: %.3f\n", load);
    // Megabytes of 1048576 bytes over seconds: 2 MB loaded in 4 ms gives 500.
    std::printf("load_mb_per_s: %.1f\n", bytes / 1048576.0 / (load / 1000.0));
    std::printf("read_ms: %.3f\n", read);
    std::printf("read_mb_per_s: %.1f\n", bytes / 1048576.0 / (read / 1000.0));
    std::printf("parse_ms: %.3f\n", Median(parses));
    std::printf("ratio: %.2f\n", load / read);
    return 0;
}
