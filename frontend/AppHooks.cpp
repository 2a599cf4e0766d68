// Until their owners land these steps do nothing; the start-up order that
// calls them is final.
#include "frontend/AppHooks.h"

void ReadContentLists() {}
void ReadMenuMusic() {}

void SaveCurrentProfile() {}
void SaveTopTen() {}
