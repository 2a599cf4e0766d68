// Placeholders until the race hand-over is built: they do nothing.
#include "frontend/App.h"

void C_App::StartRace(bool) {}
void C_App::EndRace(int, bool) {}
void C_App::LeaveRace() {}
void C_App::ResumeRace() {}
void C_App::RestartRace() {}
