// The process entry: hands over to the game's WinMain as Windows would.
#include "platform/win32/win32.h"

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

int main(int, char**)
{
    static char cmdLine[1] = {0};
    return WinMain(nullptr, nullptr, cmdLine, 1);
}
