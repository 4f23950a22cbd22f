#pragma once

// Installs the real dialogs behind UiHooks: the password prompt, warning boxes and
// progress windows.
void installGuiHooks();
