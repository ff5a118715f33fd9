#!/usr/bin/env python3
"""Time from process start to the first painted frame, side by side under the
same Wine and Xvfb, warm (one run of each first, not counted):

- the skin toolkit with the carried skin (skinview.exe),
- an NSIS Modern UI installer (makensis from Debian's `nsis` package,
  installed by scripts/setup-machine.sh),
- the carried installer itself (zrlinstaller.exe, no switches: windowed mode,
  the installer window CDlgInstall on its start view).

All are measured the same way from outside: the clock starts when `wine` is
spawned and stops when the window is mapped and its area is no longer a
single colour (polled with xdotool and ImageMagick). Each process is killed
right after its first paint and the Wine session ended (`wineserver -k`)
before the next one starts. skinview also reports its own first WM_PAINT,
measured from its process creation time.

Reading the figures: every run starts a new Wine session, so each figure
includes Wine's own start (wineserver, its services and the desktop process
that the first window waits for), the larger part of it; the programs' own
differences are smaller than the figures and the ratios sit closer to 1.
A poll that finds the window spends tens of milliseconds grabbing the screen,
so the figures are coarse to about a poll: a window that maps before it paints
is seen one poll later than one that paints as it maps.

The Wine prefix is a copy of the build's template (build/wine/template),
created here when the tests have not made it yet.

It also prints the size the toolkit and the skin add to an executable.

usage: first_paint.py <build dir> [runs, default 7]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]

NSI = r'''
Unicode true
!include "MUI2.nsh"
Name "BenchMUI"
OutFile "{out}"
InstallDir "$PROGRAMFILES\BenchMUI"
RequestExecutionLevel user
SetCompressor /SOLID lzma
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
Section
  SetOutPath "$INSTDIR"
  File "{payload}"
SectionEnd
'''


def run(cmd, env, **kw):
    return subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, **kw)


def window_geometry(env, title):
    ids = run(["xdotool", "search", "--onlyvisible", "--name", title], env).stdout.split()
    if not ids:
        return None
    out = run(["xdotool", "getwindowgeometry", "--shell", ids[0]], env).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def painted(env, geometry):
    x, y, w, h = geometry
    if w < 50 or h < 50:
        return False
    out = run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w - 20, h - 20, x + 10, y + 10),
               "-format", "%[fx:standard_deviation]", "info:"], env).stdout
    try:
        return float(out) > 0.02
    except ValueError:
        return False


def time_to_paint(env, args, title, timeout=60):
    start = time.monotonic()
    process = subprocess.Popen(["wine", *args], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = None
    try:
        while time.monotonic() - start < timeout:
            g = window_geometry(env, title)
            if g and painted(env, g):
                elapsed = (time.monotonic() - start) * 1000
                break
            time.sleep(0.01)
    finally:
        process.kill()
        run(["wineserver", "-k"], env)
        run(["wineserver", "-w"], env)
    return elapsed


def main(build, runs):
    build = Path(build).resolve()
    template = build / "wine" / "template"
    if not (template / ".zrl-ready").exists():
        subprocess.run([str(SOURCE / "scripts" / "wine-env.sh"), "prefix", str(template)], check=True)
    work = Path(tempfile.mkdtemp(prefix="first-paint-"))
    prefix = work / "prefix"
    shutil.copytree(template, prefix, symlinks=True)
    xvfb_read, xvfb_write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(xvfb_write), "-screen", "0", "1280x1024x24", "-nolisten",
                             "tcp", "-noreset"], pass_fds=(xvfb_write,), stderr=subprocess.DEVNULL)
    os.close(xvfb_write)
    display = ":" + os.fdopen(xvfb_read).readline().strip()
    env = dict(os.environ, WINEPREFIX=str(prefix), HOME=str(prefix / "home"), WINEDEBUG="-all", DISPLAY=display,
               WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d")
    try:
        payload = work / "payload.bin"
        payload.write_bytes(os.urandom(64 * 1024))
        nsis_exe = work / "nsis-mui.exe"
        (work / "bench.nsi").write_text(NSI.format(out=nsis_exe, payload=payload), encoding="utf-8")
        subprocess.run(["makensis", "-V1", str(work / "bench.nsi")], check=True)

        skin = build / "zrlinstaller.res" / "skin.zip"
        report = work / "report.txt"
        skinview = [str(build / "tests" / "tools" / "skinview.exe"), str(skin), "Z:" + str(report).replace("/", "\\")]
        installer = [str(build / "zrlinstaller.exe")]
        toolkit, nsis, setup = "skin toolkit (carried skin)", "NSIS Modern UI", "installer (zrlinstaller.exe)"
        candidates = {toolkit: (skinview, "SkinViewTest"),
                      nsis: ([str(nsis_exe)], "BenchMUI"),
                      setup: (installer, "Tarnwick安装")}
        figures = {name: [] for name in candidates}
        internal, entry = [], []
        for name, (args, title) in candidates.items():
            time_to_paint(env, args, title)    # warm-up
        for _ in range(runs):
            for name, (args, title) in candidates.items():
                if report.exists():
                    report.unlink()
                ms = time_to_paint(env, args, title)
                figures[name].append(ms)
                if name.startswith("skin") and report.exists():
                    for line in report.read_text(encoding="utf-8").splitlines():
                        if line.startswith("firstpaint "):
                            internal.append(int(line.split()[1]))
                        if line.startswith("entry "):
                            entry.append(int(line.split()[1]))
        print("first painted frame, warm, %d runs each (ms, measured from outside)" % runs)
        print("%-30s %8s %8s %8s %8s" % ("", "median", "min", "max", "no paint"))
        medians = {}
        for name, values in figures.items():
            painted_runs = [v for v in values if v is not None]
            missed = len(values) - len(painted_runs)
            if not painted_runs:
                print("%-30s %8s %8s %8s %8d" % (name, "-", "-", "-", missed))
                continue
            medians[name] = statistics.median(painted_runs)
            print("%-30s %8.0f %8.0f %8.0f %8d" % (name, medians[name], min(painted_runs), max(painted_runs), missed))
        if setup in medians:
            for other in (toolkit, nsis):
                if other in medians:
                    print("ratio installer / %-27s %6.2f" % (other.split(" (")[0], medians[setup] / medians[other]))
        if all(name in medians for name in (setup, toolkit, nsis)):
            # Reported, never asserted: timings on a shared machine are not pass/fail.
            print("goal: installer <= 1.2 x toolkit: %s; installer below NSIS: %s"
                  % ("met" if medians[setup] <= 1.2 * medians[toolkit] else "not met",
                     "met" if medians[setup] < medians[nsis] else "not met"))
        if internal:
            print("skin toolkit, own first WM_PAINT after process creation: median %d ms" % statistics.median(internal))
        if entry:
            print("  of which before wmain (Wine process start):             median %d ms" % statistics.median(entry))

        base = build / "bench" / "skinui" / "uisize_base.exe"
        full = build / "tests" / "tools" / "skinview.exe"
        sizes = {}
        for exe in (base, full):
            stripped = work / (exe.stem + ".stripped.exe")
            subprocess.run(["i686-w64-mingw32-strip", "-o", str(stripped), str(exe)], check=True)
            sizes[exe.stem] = stripped.stat().st_size
        print()
        print("size growth (bytes)")
        print("%-44s %10d" % ("toolkit code (stripped skinview - baseline)", sizes["skinview"] - sizes["uisize_base"]))
        print("%-44s %10d" % ("skin package (resource ZIP/249)", skin.stat().st_size))
        print("%-44s %10d" % ("NSIS MUI installer, whole (for scale)", nsis_exe.stat().st_size))
    finally:
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 7)
