#!/usr/bin/env python3
"""Checks that the libraries include only downwards.

The libraries, lowest first, and what each may include of the project:

    base/                              zrlbase: nothing outside base/
    jvpublic/                          jvbase, jvhttp: + base/
    ui/                                the skin toolkit: + jvpublic/, base/
    zrlsetup/utility/base/             process tools, exit codes: + jvpublic/, base/
    zrlsetup/utility/zrlscriptengine/  the script engine: + zrlsetup/utility/base/, jvpublic/, base/

The installer (zrlsetup/zrlinstaller/) sits on top and is not checked.

Every #include of a library's files is resolved as the compiler does: a quoted
name relative to the including file first, then the library's include roots in
order; an angle-bracket name through the roots only. Names that resolve to
nothing in the source tree (system and third-party headers) are not the
check's business. Reported, with file and line:
  - an include that reaches a project file the library may not include;
  - an include of another library reached through a relative path ("../")
    instead of that library's include root.

    check_layering.py --source <repository> --roots <file>

The roots file holds one line per library folder: the folder, a tab, and the
include directories its target compiles with, separated by ";" (the build
writes it from the targets' INCLUDE_DIRECTORIES). Exit code 0 when clean, 1
on a violation, 2 on bad input.
"""
import argparse
import os
import re
import sys

ALLOWED = {
    "base": ["base"],
    "jvpublic": ["jvpublic", "base"],
    "ui": ["ui", "jvpublic", "base"],
    "zrlsetup/utility/base": ["zrlsetup/utility/base", "jvpublic", "base"],
    "zrlsetup/utility/zrlscriptengine": ["zrlsetup/utility/zrlscriptengine", "zrlsetup/utility/base",
                                         "jvpublic", "base"],
}
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def library_of(relpath, libraries):
    """The library folder holding `relpath` (the longest match), or None."""
    best = None
    for lib in libraries:
        if relpath == lib or relpath.startswith(lib + "/"):
            if best is None or len(lib) > len(best):
                best = lib
    return best


def read_roots(path):
    roots = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip():
                continue
            folder, _, dirs = line.partition("\t")
            roots[folder.strip("/")] = [d for d in dirs.split(";") if d]
    return roots


def resolve(name, including_dir, roots, quoted):
    """(path, relative) of the file the compiler opens, or (None, False)."""
    if quoted:
        candidate = os.path.normpath(os.path.join(including_dir, name))
        if os.path.isfile(candidate):
            return candidate, True
    for root in roots:
        candidate = os.path.normpath(os.path.join(root, name))
        if os.path.isfile(candidate):
            return candidate, False
    return None, False


def check(source, roots_by_library):
    """The violations as 'file:line: message' texts, and the count of includes read."""
    source = os.path.abspath(source)
    libraries = list(ALLOWED)
    violations = []
    includes = 0
    for lib in libraries:
        top = os.path.join(source, lib)
        for folder, dirs, files in os.walk(top):
            dirs.sort()
            rel_folder = os.path.relpath(folder, source).replace(os.sep, "/")
            if library_of(rel_folder, libraries) != lib:
                continue   # a nested library folder is walked on its own
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, file)
                rel = os.path.relpath(path, source).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    lines = f.readlines()
                for number, line in enumerate(lines, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    includes += 1
                    name = m.group(2)
                    target, relative = resolve(name, folder, roots_by_library[lib], m.group(1) == '"')
                    if target is None:
                        continue
                    target_rel = os.path.relpath(target, source).replace(os.sep, "/")
                    if target_rel.startswith("../"):
                        continue   # outside the source tree: system or third-party
                    target_lib = library_of(target_rel, libraries)
                    allowed = ALLOWED[lib]
                    if not any(target_rel.startswith(a + "/") for a in allowed):
                        violations.append(
                            f'{rel}:{number}: #include "{name}" reaches {target_rel}; '
                            f'{lib}/ may include only {", ".join(a + "/" for a in allowed)}')
                    elif relative and target_lib != lib:
                        violations.append(
                            f'{rel}:{number}: #include "{name}" reaches {target_rel} by a relative path; '
                            f'include it through the include root of {target_lib}/')
    return violations, includes


def main(argv):
    parser = argparse.ArgumentParser(description="Checks that the libraries include only downwards.")
    parser.add_argument("--source", required=True, help="the repository's root folder")
    parser.add_argument("--roots", required=True, help="the include roots of each library folder")
    args = parser.parse_args(argv)
    roots = read_roots(args.roots)
    missing = [lib for lib in ALLOWED if lib not in roots]
    if missing:
        print(f"check_layering: {args.roots} gives no include roots for {', '.join(missing)}", file=sys.stderr)
        return 2
    violations, includes = check(args.source, roots)
    for v in violations:
        print(v)
    if violations:
        print(f"check_layering: {len(violations)} include(s) against the layering", file=sys.stderr)
        return 1
    print(f"check_layering: {includes} includes of {len(ALLOWED)} library folders, all downwards")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
