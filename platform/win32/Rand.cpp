// The C runtime's random numbers as the game expects them: 0..32767 and seed
// 1 until srand. These definitions take the place of the C library's rand and
// srand for the whole program (glibc's run to 2^31-1). Kept in a file of their
// own so that linking them is decided by the calls alone.
#include <atomic>
#include <cstdint>

namespace {
std::atomic<uint32_t> g_seed{1};
}

extern "C" int rand(void) noexcept
{
    uint32_t s = g_seed.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = s * 214013u + 2531011u;
    } while (!g_seed.compare_exchange_weak(s, next, std::memory_order_relaxed));
    return (int)((next >> 16) & 0x7fff);
}

extern "C" void srand(unsigned int seed) noexcept
{
    g_seed.store(seed, std::memory_order_relaxed);
}
