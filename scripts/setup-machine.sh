#!/usr/bin/env bash
# Prepares a Debian 12 machine for building and testing: i386 architecture,
# deb-src entries, the mingw-w64 toolchain, Wine, Xvfb and fonts.
# Idempotent: when every package is already present and source entries are
# enabled it returns in a second. The source entries are checked first, so a
# run on a machine whose sources lacked them repairs them even when the
# packages are all there.
set -euo pipefail
source "$(dirname "$0")/apt-sources.sh"

packages=(
  g++-mingw-w64-i686 gcc-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686
  libz-mingw-w64-dev cmake ninja-build dpkg-dev gcc-multilib g++-multilib
  wine wine32:i386 wine64 xvfb xauth xdotool imagemagick x11-utils
  googletest 7zip python3 fonts-wqy-microhei
  nsis osslsigncode clang libclang-rt-14-dev
)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

# The dependency bootstrap fetches Debian's source packages: deb-src entries in
# whichever of the two standard files this machine has.
sources_changed=false
for sources in /etc/apt/sources.list /etc/apt/sources.list.d/debian.sources; do
  [ -f "$sources" ] || continue
  if enable_source_entries "$sources"; then
    echo "setup-machine: source entries enabled in $sources"
    sources_changed=true
  fi
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  if $sources_changed; then $SUDO apt-get update -q; fi
  echo "setup-machine: all packages present"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "setup-machine: installed ${missing[*]}"
