// What the command line and the recipe say about how this run goes: read once
// at start-up into one value that the run modes receive.
#pragma once

#include <windows.h>
#include <string>

class CCommandLineParser;

struct RunOptions {
    bool silenceRequested = false;   // /InstallSlience true (exactly "true")
    bool silenceKeyGiven = false;    // /InstallSlience with any value: a second copy may run
    HWND listenWindow = nullptr;     // /InstallListenWnd <decimal handle>; null: none
    std::wstring instanceName;       // the single-instance name, once the recipe is loaded
    int appId = 0;                   // 0 when the recipe names its own instance name
    bool modeDecided = false;        // set after the first phase
    bool silent = false;             // the decided mode
};

// The command-line part of the options.
RunOptions ReadRunOptions(const CCommandLineParser& arguments);

// Fills in the instance name and app id from the loaded configuration.
void ReadInstanceOptions(RunOptions& options);

// Whether the run is silent: the decided mode, or before the decision what it
// would be now (the command line, or the recipe's own request when it may make one).
bool IsSilentRun(const RunOptions& options);
