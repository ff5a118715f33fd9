// The two ways an uninstall runs once its recipe is prepared. Each returns how
// the run ended; the program's entry turns that into the exit code.
#pragma once

#include <windows.h>

#include "uninstallsession.h"
#include "zrlinstaller/runoutcome.h"

// No window and no box: the removal and the final clean-up, on this thread.
RunOutcome RunSilentUninstall(UninstallSession& session);

// The uninstaller window: confirmation, progress, an optional reason, done.
// 1602 when the person cancels before anything was removed.
RunOutcome RunWindowedUninstall(HINSTANCE instance, UninstallSession& session);
