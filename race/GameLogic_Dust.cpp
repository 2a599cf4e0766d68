// Dust: a fast car over the painted dust cells raises white puffs into the
// race's particle pool, which then rise, grow and fade.
#include <algorithm>
#include <cstdlib>

#include "race/TNode_GameLogic.h"
#include "terrain/TNode_Terra.h"

namespace {

// Emits dust puffs on a shared timer and advances the particle pool. When the timer runs out,
// UpdateDust maps the position of each fast enough car to a terrain cell through CellUnder, asks
// IsOnDustCell whether it is painted, and has EmitPuff add one particle.
float Random01() { return (float)std::rand() / 32767.0f; }

// The terrain cell under a world position, clamped to the grid's vertices.
void CellUnder(const TNode_Terra& t, float x, float z, int* column, int* row) {
    *column = t.cellSizeX > 0 ? (int)((t.sizeX / 2 + x) / t.cellSizeX) : 0;
    *row = t.cellSizeZ > 0 ? (int)((t.sizeZ / 2 - z) / t.cellSizeZ) : 0;
    *column = std::clamp(*column, 0, std::max(0, t.vertsX - 1));
    *row = std::clamp(*row, 0, std::max(0, t.vertsZ - 1));
}

void EmitPuff(const CCar& car) {
    const float life = 8 + 6 * Random01();
    // The end size is at least 5.5 and the start size at most 5, so a puff grows whatever the
    // draws.
    const float endSize = 5.5f + 3 * Random01();
    const float startSize = 2 + 3 * Random01();
    const float speed = 0.1f + 0.3f * Random01();
    const float dz = 0.75f * Random01() - 0.375f;
    const float dx = 0.75f * Random01() - 0.375f;
    g_DustParticles.Emit(car.position[0], car.position[1], car.position[2], dx, 1.0f, dz, speed, startSize, endSize,
                         life, 255.0f, -1.0f, 255, 255, 255);
}

}  // namespace

// An entry covers a block of two by two cells: (5, 7) matches columns 4 and 5 in rows 6 and 7.
bool IsOnDustCell(const std::vector<DustCell>& cells, int column, int row) {
    for (const DustCell& d : cells)
        if ((column == d.x - 1 || column == d.x) && (row == d.z - 1 || row == d.z)) return true;
    return false;
}

void TNode_GameLogic::UpdateDust(float dt) {
    if (dustMode == 0) return;
    dustTimer -= dt * 0.01f;
    const TNode_Terra* terra = Terrain();
    if (dustTimer < 0) {
        dustTimer = dustMode >= 2 ? 0.45f : 0.55f;
        for (int i = 0; i < 4 && terra; ++i) {
            // The signed speed is compared, so a car with a negative speed raises no dust.
            if (!IsPresent(i) || !(g_Cars[i].speed > 2.5f)) continue;
            int column, row;
            CellUnder(*terra, g_Cars[i].position[0], g_Cars[i].position[2], &column, &row);
            if (IsOnDustCell(dustCells, column, row)) EmitPuff(g_Cars[i]);
        }
    }
    // Outside the timer's branch, so puffs already in the air keep moving between emissions.
    g_DustParticles.Update(dt * 0.01f);
}
