// The /Log <path> switch: a deployment tool (winget passes <LOGPATH> there)
// asks for the install log in a file of its own, besides the daily log.
#pragma once

#include <string>

class CCommandLineParser;

// Whether /Log was given; `fullPath` is its value made a full path (a relative
// one is taken from the current folder), empty when the value is empty or
// cannot be resolved.
bool ReadLogSwitch(const CCommandLineParser& arguments, std::wstring& fullPath);

// Writes every following log line to `fullPath` as well (UTF-8, appended). The
// file's folder must exist. A file that cannot be opened is recorded in the
// daily log and the run goes on without the copy; false then.
bool AttachLogCopy(const std::wstring& fullPath);
