#pragma once

// Applies the program's switches: debug level and log-window mode, or the usage box.
// Returns false when the process should end now (after the usage box).
bool applyCommandLine(int argc, const char *const *argv);

// Names the settings store: organisation "Korvath", application "Korvath KVN Manager".
void setApplicationNames();
