#!/usr/bin/env python3
"""Packs skin folders into a ZIP deterministically: entries sorted by path,
one fixed time stamp, fixed attributes, host system and compression level,
a directory entry for every folder ("Image/", "Layout/"), deflate for files.
Hidden files (editor and OS leftovers) are left out. The same folders always
give the same bytes, whatever the checkout's file times or umask.

Several folders are merged into one package: a file of a later folder takes
the place of the file of the same path in an earlier one (a program's own
layout over the shared images). --exclude leaves out the paths that match a
pattern (fnmatch, on the path inside the package), wherever they come from.

usage: pack_skin.py [--exclude PATTERN]... <folder>... <target.zip>
"""
import argparse
import fnmatch
import os
import zipfile

FIXED_TIME = (2020, 1, 1, 0, 0, 0)
LEVEL = 9


def entry(name, is_dir):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.create_system = 3          # Unix attributes in the high word
    info.create_version = 20
    info.extract_version = 20
    if is_dir:
        info.external_attr = (0o40755 << 16) | 0x10
        info.compress_type = zipfile.ZIP_STORED
    else:
        info.external_attr = 0o100644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def collect(sources, excluded):
    """{path in the package: host path, or None for a folder}; later sources win."""
    entries = {}
    for source in sources:
        if not os.path.isdir(source):
            raise SystemExit("pack_skin.py: no such folder: %s" % source)
        for folder, dirs, files in os.walk(source):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            rel = os.path.relpath(folder, source).replace(os.sep, "/")
            for name in sorted(files):
                if name.startswith("."):
                    continue
                path = os.path.join(folder, name)
                inside = os.path.relpath(path, source).replace(os.sep, "/")
                if not any(fnmatch.fnmatchcase(inside, p) for p in excluded):
                    entries[inside] = path
    # A directory entry for every folder that holds a packed file.
    for inside in [e for e in entries if entries[e] is not None]:
        parts = inside.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            entries.setdefault("/".join(parts[:i]) + "/", None)
    return entries


def main(sources, target, excluded=()):
    entries = sorted(collect(sources, excluded).items())
    tmp = target + ".tmp"
    with zipfile.ZipFile(tmp, "w", compresslevel=LEVEL) as archive:
        for name, path in entries:
            if path is None:
                archive.writestr(entry(name, True), b"")
            else:
                with open(path, "rb") as f:
                    archive.writestr(entry(name, False), f.read(), compresslevel=LEVEL)
    os.replace(tmp, target)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exclude", action="append", default=[], metavar="PATTERN")
    parser.add_argument("paths", nargs="+", metavar="folder... target")
    args = parser.parse_args()
    if len(args.paths) < 2:
        parser.error("give at least one folder and the target")
    main(args.paths[:-1], args.paths[-1], args.exclude)
