/*
 * Turns a control's event into an id and code stored in the active manager, where the next
 * UpdateMouse clears them.
 */
#include "frontend/gui/CCommand.h"

#include "frontend/gui/GUI_Manager.h"

CCommand g_Command;

void CCommand::OnEvent(Base_Widget* sender, GUI_Event code)
{
    GUI_Manager* gui = g_ActiveGUI;
    if (!gui || !sender)
        return;
    for (int i = 0; i < gui->count; ++i) {
        if (gui->controls[i].widget == sender) {
            gui->postedId = gui->controls[i].controlId;
            gui->event = code;
            return;
        }
    }
}
