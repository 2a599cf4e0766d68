// Steps of start-up and shutdown that the screens carry out (the top ten and
// the player profile). Each is one small function with its own name, so that
// its owner drops it in; until then it does nothing.
#pragma once

// "Data/TopTen.txt" read into the tracks' lists at start-up.
void ReadTopTen(const char* path);
// The tracks' lists written back at shutdown.
void WriteTopTen(const char* path);
// The current player's profile saved at shutdown.
void SaveCurrentProfile();
