// The screens' answers shared by their buttons and the keys.
#pragma once

// What the current screen's Back, No or OK button does, for Escape. Screens
// without such a button (the race, the delete question) and the main menu
// while the splash is up do nothing here.
void AnswerEscape();

// The quit question over "IDD_Main" (state QuitMenu) or over
// "IDD_GameSelect" (state GameQuitMenu).
void OpenQuitMenu(bool overGameSelect);
