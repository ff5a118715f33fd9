// The two ways an install runs once start-up has loaded the recipe and run its
// first phase. Each returns how the run ended; start-up alone turns that into
// the exit code and the listen window's message.
#pragma once

#include <windows.h>

#include "listenwindow.h"
#include "runoptions.h"
#include "runoutcome.h"

// Runs the four remaining phases on this thread.
RunOutcome RunSilentMode();

// Hands the skin to the UI toolkit and runs the installer window; the window
// tells the listen window when the install completes.
RunOutcome RunWindowedMode(HINSTANCE instance, const RunOptions& options, ListenWindow& listener);
