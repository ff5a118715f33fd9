// Silent uninstall: the user's data stays, no reason is asked.
#include "uninstallmodes.h"

RunOutcome RunSilentUninstall(UninstallSession& session) {
    session.Uninstall(false) && session.Finish();
    return session.Outcome(true);
}
