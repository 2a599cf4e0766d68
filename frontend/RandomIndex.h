#pragma once

// An index 0..n-1, each equally likely, from the runtime's generator
// (rand, 0..32767). 0 when n is not above 0.
int RandomIndex(int n);
