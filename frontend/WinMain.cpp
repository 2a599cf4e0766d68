// Placeholder entry until the application lands.
#include "platform/win32/win32.h"

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
