#!/usr/bin/env python3
"""Packing benchmark: zrlpack against makensis (solid LZMA) and 7zz on the same
payload, one after another on this machine, in one run.

  zrlpack   dist/zrlpack build (the whole installer: recipes, skin, payload)
  makensis  an NSIS installer of the same files, SetCompressor /SOLID lzma
  7zz       7zz a -t7z with its default settings (a plain archive, no installer)

Prints one table of medians: wall time, CPU time, peak memory (RssAnon of the
process tree, sampled), output size, and each figure's ratio to zrlpack's.

  bench/pack_bench.py [--build DIR] [--size-mb 800] [--files 12000] [--runs 3] [--work DIR]

The payload is generated once per size (bench/payload_bench.py's generator) and
kept in the work folder.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from payload_bench import generate_payload, measure, nsis_script  # noqa: E402

ROOT = Path(__file__).resolve().parents[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build")
    parser.add_argument("--size-mb", type=int, default=800)
    parser.add_argument("--files", type=int, default=12000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", type=Path, default=Path("/tmp/zrl-pack-bench"))
    args = parser.parse_args()

    zrlpack = args.build / "dist" / "zrlpack"
    if not zrlpack.exists():
        sys.exit(f"no {zrlpack}: build the project first")
    args.work.mkdir(parents=True, exist_ok=True)
    payload = args.work / f"payload-{args.size_mb}mb-{args.files}"
    if not (payload / ".complete").exists():
        shutil.rmtree(payload, ignore_errors=True)
        started = time.monotonic()
        total = generate_payload(payload, args.size_mb, args.files)
        (payload / ".complete").touch()
        print(f"payload generated in {time.monotonic() - started:.0f} s: {total / 1e6:.0f} MB", flush=True)
    # The marker is not payload: move it aside while packing.
    marker = args.work / f".complete-{payload.name}"
    (payload / ".complete").rename(marker)
    try:
        run_all(args, zrlpack, payload)
    finally:
        marker.rename(payload / ".complete")


def run_all(args, zrlpack, payload):
    out = args.work / "out"
    nsi = args.work / "setup.nsi"
    nsi.write_text(nsis_script(payload, out / "nsis_setup.exe"))
    candidates = {
        "zrlpack": ([str(zrlpack), "build", str(ROOT / "resources"), "-o", str(out / "zrlpack_setup.exe"),
                     "--recipe", str(ROOT / "bench" / "recipe"), "--skin", str(ROOT / "resources" / "skin"),
                     "--payload", str(payload)], out / "zrlpack_setup.exe"),
        "makensis": (["makensis", "-V1", str(nsi)], out / "nsis_setup.exe"),
        "7zz": (["7zz", "a", "-t7z", "-bd", "-bso0", "-bsp0", str(out / "payload.7z"), str(payload) + "/*"],
                out / "payload.7z"),
    }
    results = {name: [] for name in candidates}
    for run in range(args.runs):
        for name, (command, output) in candidates.items():
            shutil.rmtree(out, ignore_errors=True)
            out.mkdir()
            wall, cpu, peak, code = measure(command, dict(os.environ), str(args.work))
            if code != 0:
                sys.exit(f"{name} failed with exit code {code}: {' '.join(command)}")
            results[name].append((wall, cpu, peak, output.stat().st_size / 1e6))
            print(f"run {run + 1} {name}: {wall:.1f} s wall, {cpu:.1f} s CPU, {peak:.0f} MB, "
                  f"{output.stat().st_size / 1e6:.1f} MB out", flush=True)
    shutil.rmtree(out, ignore_errors=True)

    medians = {name: [statistics.median(r[i] for r in rows) for i in range(4)] for name, rows in results.items()}
    base = medians["zrlpack"]
    print(f"\n{args.size_mb} MB, {args.files} files, {os.cpu_count()} cores, median of {args.runs} runs")
    print(f"{'':10} {'wall s':>8} {'ratio':>6} {'CPU s':>8} {'ratio':>6} {'peak MB':>8} {'ratio':>6} "
          f"{'out MB':>8} {'ratio':>6}")
    for name, m in medians.items():
        print(f"{name:10} {m[0]:8.1f} {m[0] / base[0]:6.2f} {m[1]:8.1f} {m[1] / base[1]:6.2f} "
              f"{m[2]:8.0f} {m[2] / base[2]:6.2f} {m[3]:8.1f} {m[3] / base[3]:6.3f}")


if __name__ == "__main__":
    main()
