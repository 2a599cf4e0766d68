#include "frontend/RandomIndex.h"

#include <cstdlib>

#include "platform/win32/win32.h"  // rand: 0..RAND_MAX, 32767

int RandomIndex(int n) {
    if (n <= 1) return 0;
    // Draws at or above the last whole multiple of n are drawn again, so no
    // index is favoured by the remainder.
    const int range = RAND_MAX + 1;
    const int limit = range - range % n;
    int r;
    do r = std::rand();
    while (r >= limit);
    return r % n;
}
