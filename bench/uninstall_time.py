#!/usr/bin/env python3
"""Wall time of a silent uninstall of the carried product under Wine, and the
part of it that is not the recipe's fixed waits.

Each run: a fresh copy of the build's Wine prefix, a silent install with the
carried installer (build/zrlinstaller.exe), then `Uninstall.exe /S` started
from the install folder as Add/Remove Programs starts it, timed from outside
(wine spawned until the first process has ended with the private copy's exit
code). The Wine session is kept warm (started before, ended after), so the
figure is the uninstaller's own, not Wine's start.

The uninstall recipe sleeps on purpose: 3 x 1 s while programs and shortcuts
go, and 6 s for the statistics DLL to send its reports when the DLL loaded.
"sleeps" counts them from the recipe's log (6 s only when the report was
initialised), and "rest" is the wall time without them.

usage: uninstall_time.py <build dir> [runs, default 5]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
INSTALL_DIR = "C:\\Program Files (x86)\\Tarnwick"


def prepare_template(build):
    template = build / "wine" / "template"
    if not (template / ".zrl-ready").exists():
        subprocess.run([SOURCE / "scripts" / "wine-env.sh", "prefix", template], check=True)
    return template


def one_run(build, template, scratch):
    prefix = scratch / "prefix"
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run(["cp", "-a", str(template), str(prefix)], check=True)
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEARCH="win64", WINEDEBUG="-all",
               HOME=str(prefix / "home"), WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d")
    quiet = dict(env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], env=env, check=True)
    try:
        subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, check=True, **quiet)
        code = subprocess.run(["wine", str(build / "zrlinstaller.exe"), "/InstallSlience", "true"], **quiet).returncode
        if code != 0:
            sys.exit(f"the install ended with {code}")
        start = time.monotonic()
        code = subprocess.run(["wine", INSTALL_DIR + "\\Uninstall.exe", "/S"], **quiet).returncode
        wall = time.monotonic() - start
        if code not in (0, 3010):
            sys.exit(f"the uninstall ended with {code}")
        temp = prefix / "drive_c" / "users" / os.environ.get("USER", "root") / "Temp"
        log = "".join(p.read_text("latin-1") for p in temp.glob("Uninstall_*.log"))
        # The report was initialised (its address logged) or tried (its failure logged).
        sleeps = 3.0 + (6.0 if re.search(r"log:(stat_init failed!|127\.0\.0\.1|stat\.)", log) else 0.0)
        return wall, sleeps
    finally:
        subprocess.run(["wineserver", "-k"], **quiet)
        subprocess.run(["wineserver", "-w"], **quiet)
        shutil.rmtree(prefix, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = Path(sys.argv[1]).resolve()
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    template = prepare_template(build)
    walls, rests = [], []
    with tempfile.TemporaryDirectory(prefix="zrl-uninstall-bench-") as scratch:
        for _ in range(runs):
            wall, sleeps = one_run(build, template, Path(scratch))
            walls.append(wall)
            rests.append(wall - sleeps)
    print(f"silent uninstall of the carried product, {runs} runs (seconds)")
    print(f"{'':24}{'min':>8}{'median':>8}{'max':>8}")
    for name, values in (("wall", walls), ("without the sleeps", rests)):
        print(f"{name:24}{min(values):8.2f}{statistics.median(values):8.2f}{max(values):8.2f}")


if __name__ == "__main__":
    main()
