/*
 * Storage for the shared content lists, all empty until the readers append to them.
 */
#include "race/DataLists.h"

std::vector<TrackDesc> g_TrackList;
std::vector<TourDesc> g_TourList;
std::vector<CarDesc> g_CarList;
std::vector<NameEntry> g_AINames;
std::vector<NameEntry> g_MenuMusicList;
int g_MenuMusicIndex = 0;
ResourceId g_MenuMusicStream = -1;
