/*
 * Empty bodies: calling these three hooks reads and writes nothing.
 */
#include "frontend/AppHooks.h"

void ReadTopTen(const char*) {}
void WriteTopTen(const char*) {}
void SaveCurrentProfile() {}
