/*
 * Places dialogs by screen fractions: one 0.4 high, centred on 0.5, has its top edge at 0.3.
 */
#include "frontend/Dialogs.h"

#include "frontend/gui/GUI_Manager.h"

void OpenDialog(const char* dialog, float top)
{
    g_GUI.SetX(dialog, 0.5f - g_GUI.GetWidth(dialog) / 2.0f);
    g_GUI.SetY(dialog, top);
    g_GUI.SetTopmost(dialog, true);
    g_GUI.Show(dialog, true);
    g_GUI.FocusFirst(dialog);
}

float DialogTopForCentre(const char* dialog, float centre)
{
    return centre - g_GUI.GetHeight(dialog) / 2.0f;
}
