// The program's entry: the application object does the rest.
#include "frontend/App.h"

int WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    g_App.Create(hInstance);
    g_App.Run();
    return 0;
}
