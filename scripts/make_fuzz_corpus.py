#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/<target>/) from the
project's real inputs: the carried skins (layouts with their includes, SVGs,
image descriptors, a package of each made by pack_skin.py without its PNG
backgrounds), small 7z archives of tests/fixtures/payload_small (its text files, a
binary with x86 call bytes, an empty file and folder) made with 7zz
in every coder chain the extractor meets, and the command lines of
tests/unit/commandline_test.cpp. Run it again after those inputs change and
commit the result; seeds are named by what they hold.
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
SKINS = [ROOT / "resources" / "skin", ROOT / "resources" / "uninstall-skin"]
FACTORS = {1.0: 0, 1.5: 2, 2.0: 4}   # first byte of an svg seed: the factor index in svg_fuzz.cpp


def fresh(target):
    folder = CORPUS / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def layouts():
    out = fresh("layout")
    for skin in SKINS:
        layout = (skin / "Layout" / "Layout.xml").read_bytes()
        includes = sorted(set(re.findall(rb'<Include source="([^"]+)"', layout)))
        text = layout
        for name in includes:
            path = skin / name.decode()
            if not path.exists():
                path = SKINS[0] / name.decode()   # the uninstaller's skin is packed over the installer's
            text += b"\n#@file " + name + b"\n" + path.read_bytes()
        (out / f"{skin.name}-layout-with-includes.xml").write_bytes(text)


def svgs():
    out = fresh("svg")
    for skin in SKINS:
        for svg in sorted(skin.glob("Image/*.svg")):
            for factor, index in FACTORS.items():
                (out / f"{skin.name}-{svg.stem}-x{factor}.svg").write_bytes(bytes([index]) + svg.read_bytes())


def descriptors():
    out = fresh("imagedesc")
    seen = set()
    for skin in SKINS:
        text = (skin / "Layout" / "Layout.xml").read_text(encoding="utf-8")
        for value in re.findall(r'image="([^"]+)"', text):
            if value not in seen:
                seen.add(value)
                (out / f"desc{len(seen):03d}.txt").write_text(value, encoding="utf-8")


def packages():
    out = fresh("skinzip")
    for skin in SKINS:
        subprocess.run([sys.executable, str(ROOT / "scripts" / "pack_skin.py"), "--exclude", "*.png",
                        str(skin), str(out / f"{skin.name}-without-png.zip")], check=True)


def archives():
    out = fresh("payload7z")
    source = ROOT / "tests" / "fixtures" / "payload_small"
    chains = {
        "lzma": ["-m0=LZMA:d=64k"],
        "lzma2": ["-m0=LZMA2:d=64k"],
        "lzma-bcj": ["-m0=BCJ", "-m1=LZMA:d=64k"],
        "lzma2-bcj2": ["-m0=BCJ2", "-m1=LZMA2:d=64k", "-m2=LZMA:d=64k", "-m3=LZMA:d=64k",
                       "-mb0s0:1", "-mb0s1:2", "-mb0s2:3"],
        "ppmd": ["-m0=PPMd:mem=1m:o=4"],
        "delta-lzma": ["-m0=Delta:4", "-m1=LZMA:d=64k"],
        "copy": ["-m0=Copy"],
        "lzma-nonsolid": ["-m0=LZMA:d=64k", "-ms=off"],
        "lzma-headers-plain": ["-m0=LZMA:d=64k", "-mhc=off"],
    }
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp) / "p"
        shutil.copytree(source, work, ignore=shutil.ignore_patterns("*.bin"))   # its 64 KiB of noise only slow the fuzzer
        (work / "code.bin").write_bytes(bytes((0xE8 if i % 7 == 0 else i * 31) & 0xFF for i in range(1536)))
        (work / "empty.txt").write_bytes(b"")
        (work / "emptydir").mkdir()
        for name, switches in chains.items():
            target = out / f"{name}.7z"
            subprocess.run(["7zz", "a", "-bd", "-bso0", "-mtm=off", "-mtc=off", "-mta=off", *switches,
                            str(target), "."], cwd=work, check=True)


def command_lines():
    out = fresh("commandline")
    text = (ROOT / "tests" / "unit" / "commandline_test.cpp").read_text(encoding="utf-8")
    lines = []
    for literal in re.findall(r'(?:ParseCase\{|\{)L"((?:[^"\\]|\\.)*)"', text):
        value = literal.encode("utf-8").decode("unicode_escape")
        if value not in lines:
            lines.append(value)
    for i, line in enumerate(lines):
        (out / f"line{i:02d}.utf16").write_bytes(line.encode("utf-16-le"))


if __name__ == "__main__":
    layouts()
    svgs()
    descriptors()
    packages()
    archives()
    command_lines()
