// Steps of start-up and shutdown that other parts of the front end carry
// out: the data lists, the top ten and the player profile. Each is one small function so that its owner drops it in.
#pragma once

// The track, tour, AI-name and car lists, then the top ten, in that order.
void ReadContentLists();
// The menu music list.
void ReadMenuMusic();

// At shutdown: the current profile, then "Data/TopTen.txt".
void SaveCurrentProfile();
void SaveTopTen();
