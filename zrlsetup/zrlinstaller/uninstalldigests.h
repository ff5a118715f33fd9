// The uninstaller runs the scripts the install deploys beside the product
// (Uninst.dar0, Uninst.dar1) as administrator, so it must know they are the
// ones this installer wrote: after the install phase, the SHA-256 digests of
// the carried chunks are recorded in the product's uninstall entry under HKLM,
// which only administrators can write.
#pragma once

// Values of the uninstall entry holding the digests (lower-case hex), read by the uninstaller.
constexpr wchar_t kConfigDigestValue[] = L"UninstDar0Sha256";
constexpr wchar_t kRecipeDigestValue[] = L"UninstDar1Sha256";

// Records the digests when the recipe wrote its uninstall entry
// (HKLM\<global_uninst_sub_key>) and the deployed files match the carried
// chunks; logs what it did. False when the entry could not be written.
bool RecordUninstallDigests();
