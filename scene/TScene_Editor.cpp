#include "scene/TScene.h"

// The scene editor's handlers. Until its tools are built, a picked node is
// drawn like any other and input outside the game mode goes nowhere.

void TScene::EditorMouse(DIMOUSESTATE, int, float, float) {}

void TScene::EditorKeyboard(const BYTE*, DIDEVICEOBJECTDATA*, int) {}

void TScene::EditorRenderSelected(TNode* node) {
    if (node->visible) node->Render(device);
    node->RenderGFX(device);
}
