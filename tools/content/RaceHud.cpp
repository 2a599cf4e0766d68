// The race scenes' HUD and Font nodes: none yet.
#include "tools/content/RaceHud.h"

namespace content {

int WriteRaceHudNodes(std::string& out, const char* trackName) {
    (void)out;
    (void)trackName;
    return 0;
}

}  // namespace content
