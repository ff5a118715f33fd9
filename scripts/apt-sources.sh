# Source-package entries for apt, in both formats Debian 12 machines carry:
# the one-line list (/etc/apt/sources.list) and the deb822 file
# (/etc/apt/sources.list.d/debian.sources). Sourced by setup-machine.sh; the
# functions take the file's path, so tests run them on copies.

# Adds source entries mirroring the binary ones: in a .sources file, deb-src
# joins every "Types:" field that has deb; in a one-line list, each active
# "deb ..." line without a matching "deb-src ..." line gets one right after it
# (not for a CD-ROM). Comments and disabled lines stay as they are. Returns 0
# when the file was changed, 1 when it needed nothing. Writes through $SUDO
# when that is set.
enable_source_entries() {
  local file=$1 edited
  edited=$(mktemp)
  if [[ $file == *.sources ]]; then
    awk '/^Types:/ && / deb( |$)/ && !/ deb-src( |$)/ { sub(/[[:space:]]*$/, ""); $0 = $0 " deb-src" } { print }' \
      "$file" >"$edited"
  else
    awk '
      function rest(line) { sub(/^[[:space:]]*deb(-src)?[[:space:]]+/, "", line); gsub(/[[:space:]]+/, " ", line); sub(/ $/, "", line); return line }
      NR == FNR { if ($1 == "deb-src") have[rest($0)] = 1; next }
      { print }
      $1 == "deb" && !(rest($0) in have) && rest($0) !~ /cdrom:/ { print "deb-src " rest($0); have[rest($0)] = 1 }
    ' "$file" "$file" >"$edited"
  fi
  if cmp -s "$file" "$edited"; then
    rm -f "$edited"
    return 1
  fi
  ${SUDO:-} cp "$edited" "$file"
  rm -f "$edited"
  return 0
}
