// Steps of start-up and shutdown that the screens carry out (the top ten and
// the player profile), one small function each: TopTen.cpp and
// PlayerProfile.cpp hold them.
#pragma once

// "Data/TopTen.txt" read into the tracks' lists at start-up.
void ReadTopTen(const char* path);
// The tracks' lists written back at shutdown.
void WriteTopTen(const char* path);
// The current player's profile saved at shutdown.
void SaveCurrentProfile();
