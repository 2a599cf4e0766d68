// Music lists ("Data//SoundTrack.txt", "Data//MenuSoundTrack.txt"): tokens
// Name="path" until "End", and the shuffle both players use.
#pragma once

#include <istream>
#include <vector>

#include "race/DataLists.h"

// Appends one entry per Name="path" token until "End" or the end of the
// text (QuotedValue: the path less the token's last character, cut to the
// entry's field; a bare Name=" is an empty entry). Other tokens are passed
// over.
void ReadMusicEntries(std::istream& in, std::vector<NameEntry>* list);

// 50 exchanges of two entries drawn with rand(); nothing for an empty list.
void ShuffleMusicList(std::vector<NameEntry>* list);
