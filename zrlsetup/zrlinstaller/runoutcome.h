// How a run ends: the exit code and the one line that says why. The run mode
// is the only place that turns a stopped script run into an exit code and
// decides whether a person sees the error.
#pragma once

#include <string>

#include "zrlscriptengine/scriptstop.h"

struct RunOutcome {
    int exitCode = 0;
    std::wstring why;
};

// A run the engine stopped: a script error is shown in the error box (or, in
// a silent run, written line by line to the log and the trace) and gives 1603;
// an os.exit gives the recipe's code; Abort at a question gives 1602.
RunOutcome EndStoppedRun(const ScriptStop& stop, bool silent);

// A run whose phases all ran: 0, or 3010 when something it scheduled for the
// next restart still exists.
RunOutcome CompletedRun();

// The last line of the install log (and the trace) for this run.
void LogRunEnd(const RunOutcome& outcome);
