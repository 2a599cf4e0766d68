// Music lists ("Data//SoundTrack.txt", "Data//MenuSoundTrack.txt"): tokens
// Name="path" until "End", and the shuffle both players use.
#pragma once

#include <istream>
#include <vector>

#include "race/DataLists.h"

// Appends one entry per Name= token until "End" or the end of the text. The
// path is what follows the first quote, less the closing quote, cut to the
// entry's field; Name=" with no closing quote gives an empty entry. Tokens
// that are not Name= entries are passed over.
void ReadMusicEntries(std::istream& in, std::vector<NameEntry>* list);

// 50 exchanges of two entries drawn with rand(); nothing for an empty list.
void ShuffleMusicList(std::vector<NameEntry>* list);
