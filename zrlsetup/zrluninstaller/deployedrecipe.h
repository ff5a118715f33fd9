// The deployed scripts an uninstall runs: Uninst.dar0 (the configuration) and
// Uninst.dar1 (the uninstall recipe) from the install folder. Lua runs bytecode
// unverified, so these files are code that runs as administrator: they are
// accepted only when their SHA-256 digests equal the ones the installer
// recorded in the product's uninstall entry under HKLM (where only
// administrators write), and the bytes run are the very bytes hashed.
#pragma once

#include <string>

struct DeployedRecipe {
    std::string config;   // Uninst.dar0
    std::string recipe;   // Uninst.dar1
};

// Reads both files of `installFolder` and checks them against the digests of
// the uninstall entry whose InstallLocation is that folder. False with `why`
// (one line for the log) when a file is missing, too large, unrecorded or changed.
bool LoadDeployedRecipe(const std::wstring& installFolder, DeployedRecipe& recipe, std::wstring& why);
