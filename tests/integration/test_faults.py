"""Faults under Wine, through the real installer and uninstaller that zrlpack
builds from its template: a full disk, a killed install, a file in use, a
damaged payload, two installs at once and a killed uninstall. Every fault ends
in a clear exit code and a state the next run repairs; no file is lost.

The installers are built once per run, on first use, from generated payloads
(deterministic text-like content). Each class adds its runs to FAULTS, which the
module prints at its end: runs tried, runs that ended clean, files lost."""
import contextlib
import functools
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

from test_zrlpack import resource, zrlpack
from winetest import TOOLS, WineTestCase, read_text, wait_for

PRODUCT_DIR = "C:\\Program Files (x86)\\Sample App"
HKLM_UNINSTALL = "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SampleApp"
SESSION_MANAGER = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"
PROGRAMS = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Sample App"
UNINSTALLER_FILES = {"Uninstall.exe", "Uninst.dar0", "Uninst.dar1"}
PAGE = 4096
COPY_STARTED = "uninstalling from the private copy "   # the first uninstaller process, once its copy runs

FAULTS = {}   # class -> [runs tried, runs ended clean, files lost]


class Product:
    """An installer built from the template project with a generated payload;
    `files` maps each payload path (with "/") to its bytes."""

    def __init__(self, work, name, count, size, version="1.0.0.0", seed=1, changed=()):
        project = work / name
        result = zrlpack("init", project)
        assert result.returncode == 0, result.stderr
        rnd = random.Random(seed)
        letters = bytes.maketrans(bytes(range(256)), (b"abcdefghijklmnop qrstuvwxyz\n0123" * 8))
        for i in range(count):
            path = project / "payload" / f"data{i % 8}" / f"file-{i:04d}.bin"
            path.parent.mkdir(exist_ok=True)
            content = rnd.randbytes(size // 2 + rnd.randrange(size)).translate(letters)
            if i in changed:
                content = version.encode() + content
            path.write_bytes(content)
        self.setup = work / f"{name}.exe"
        result = zrlpack("build", project, "-o", self.setup, "--version", version)
        assert result.returncode == 0, result.stderr
        payload = project / "payload"
        self.files = {p.relative_to(payload).as_posix(): p.read_bytes() for p in payload.rglob("*") if p.is_file()}


WORK = Path(tempfile.mkdtemp(prefix="zrl-faults-"))


# Each installer is built on first use, so one class run alone builds only its own.
@functools.cache
def small():
    return Product(WORK, "small", 40, 48_000)


@functools.cache
def small_v2():
    return Product(WORK, "small2", 40, 48_000, version="1.0.1.0", changed={3})


@functools.cache
def big():
    return Product(WORK, "big", 300, 120_000, seed=2)


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)
    if FAULTS:
        lines = ["", "fault class            tried  clean  lost"]
        lines += [f"{name:22} {t:5d}  {c:5d}  {lost:4d}" for name, (t, c, lost) in FAULTS.items()]
        print("\n".join(lines), file=sys.stderr)


class FaultTestCase(WineTestCase):
    timeout = 300
    fault = None

    def setUp(self):
        super().setUp()
        self.start_session()

    @contextlib.contextmanager
    def fault_run(self):
        """One run of this class's table: tried when it starts, clean when every check
        in the block passed."""
        counts = FAULTS.setdefault(self.fault, [0, 0, 0])
        counts[0] += 1
        yield
        counts[1] += 1

    # The install folder ---------------------------------------------------
    def folder_files(self, folder):
        """{path with "/": host path} of every file under a host folder (one that a
        running uninstall empties meanwhile included: os.walk skips what vanished)."""
        return {(Path(root) / name).relative_to(folder).as_posix(): Path(root) / name
                for root, _, names in os.walk(folder) for name in names}

    def wrong_files(self, folder, product):
        """Files that a later run could not trust: payload files whose bytes differ
        (cut short, damaged) and files that are neither payload nor uninstaller."""
        wrong = []
        for name, path in self.folder_files(folder).items():
            if name in UNINSTALLER_FILES:
                continue
            if name not in product.files or path.read_bytes() != product.files[name]:
                wrong.append(name)
        return wrong

    def lost_files(self, folder, product):
        """Payload and uninstaller files missing or wrong after a run that completed."""
        present = self.folder_files(folder)
        missing = [n for n in list(product.files) + sorted(UNINSTALLER_FILES) if n not in present]
        return missing + self.wrong_files(folder, product)

    def assert_installed(self, windows_dir, product):
        folder = self.host_any(windows_dir)
        lost = self.lost_files(folder, product)
        FAULTS.setdefault(self.fault, [0, 0, 0])[2] += len(lost)
        self.assertEqual(lost, [], "files missing or wrong after a complete install")
        entry = self.registry(HKLM_UNINSTALL)
        self.assertEqual(entry.get("InstallLocation"), ("sz", windows_dir))
        self.assertEqual(entry.get("QuietUninstallString"), ("sz", f'"{windows_dir}\\Uninstall.exe" /S'))

    def uninstall_from_entry(self):
        """Runs the entry's QuietUninstallString; returns its exit code."""
        command = self.registry(HKLM_UNINSTALL)["QuietUninstallString"][1]
        program, args = re.match(r'"([^"]+)"\s*(.*)', command).groups()
        return self.run_program(program, *args.split())

    def assert_removed(self, windows_dir):
        folder = self.host_any(windows_dir)
        self.assertFalse(folder.exists(), sorted(self.folder_files(folder)))
        self.assertEqual(self.registry(HKLM_UNINSTALL), {})
        self.assertFalse(self.host(PROGRAMS).exists())

    def host_any(self, windows_path):
        """Host path of a path on C: or on a drive the test mapped."""
        drive = self.prefix / "dosdevices" / windows_path[:2].lower()
        return drive.resolve() / windows_path[3:].replace("\\", "/")

    # Runs, logs, processes -------------------------------------------------
    def install(self, product, *args):
        for log in self.temp_dir().glob("Install_*.log"):
            log.unlink()
        try:
            return self.run_program(product.setup, "/InstallSlience", "true", *args)
        except AssertionError as failure:   # a run that did not end: where it stood
            raise AssertionError(f"{failure}\ntrace:\n{self.trace()[-3000:]}\nlog:\n{self.install_log()}") from None

    def install_log(self):
        return "".join(read_text(p) for p in sorted(self.temp_dir().glob("Install_*.log")))

    def pending_renames(self):
        value = self.registry(SESSION_MANAGER).get("PendingFileRenameOperations")
        return [p for p in value[1].decode("utf-16-le").split("\0") if p] if value else []

    def wine_pids(self, image):
        """Linux ids of this prefix's Wine processes whose program file is `image`."""
        marker = f"WINEPREFIX={self.prefix}".encode()
        found = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                program = (entry / "cmdline").read_bytes().split(b"\0")[0].decode("utf-8", "replace")
                environment = (entry / "environ").read_bytes().split(b"\0")
            except OSError:
                continue
            if re.split(r"[\\/]", program)[-1].lower() == image.lower() and marker in environment:
                found.append(int(entry.name))
        return found

    def kill_all(self, image):
        """Kills every process of `image` in this prefix at once; returns how many."""
        pids = self.wine_pids(image)
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return len(pids)


class DiskFull(FaultTestCase):
    """The install folder on a small drive: the run that fills it ends with 1603
    and leaves no file cut short; once there is room the next run completes."""
    fault = "disk full"

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("mounting the small drive needs root")
        self.drive = Path(tempfile.mkdtemp(prefix="zrl-drive-"))
        self.addCleanup(self.drive.rmdir)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", str(self.drive)],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("mount is not permitted here: " + mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", str(self.drive)], check=True)
        (self.prefix / "dosdevices" / "e:").symlink_to(self.drive)

    def resize(self, size):
        subprocess.run(["mount", "-o", f"remount,size={size}", str(self.drive)], check=True)

    def test_a_full_drive_fails_cleanly_and_the_next_run_repairs(self):
        # A space in the folder: Wine passes the switch quoted ("/path:E:\\Sample App"),
        # and the install must stay silent.
        target = "E:\\Sample App"
        folder = self.drive / "Sample App"
        with self.fault_run():
            # The payload (about 1 MB with the uninstaller) does not fit into 512 KB.
            self.assertEqual(self.install(small(), f"/path:{target}"), 1603)
            self.assertRegex(self.install_log(), r"payload not extracted into E:\\Sample App: \S+: "
                                                 r"could not be written, system error 112 \(the disk is full\)")
            self.assertEqual(self.wrong_files(folder, small()), [], "a file cut short stayed")
            self.assertEqual(self.registry(HKLM_UNINSTALL), {})
        with self.fault_run():
            self.resize("64m")
            self.assertEqual(self.install(small(), f"/path:{target}"), 0, self.install_log())
            self.assert_installed(target, small())

        sizes = {n: p.stat().st_size for n, p in self.folder_files(folder).items()}
        with self.fault_run():
            # Room for all but the last page of the uninstall scripts: the install
            # stops, and no script cut short is left for an uninstaller to run.
            shutil.rmtree(folder)
            self.resize(f"{(sum(-(-size // PAGE) for size in sizes.values()) - 1) * PAGE // 1024}k")
            self.assertEqual(self.install(small(), f"/path:{target}"), 1603)
            self.assertIn("the uninstall script could not be written: E:\\Sample App\\Uninst.dar1", self.install_log())
            self.assertEqual(self.wrong_files(folder, small()), [])
            self.assertEqual((folder / "Uninst.dar0").stat().st_size, sizes["Uninst.dar0"])
            self.assertFalse((folder / "Uninst.dar1").exists(), "a cut-short uninstall script stayed")
        with self.fault_run():
            self.resize("64m")
            self.assertEqual(self.install(small(), f"/path:{target}"), 0, self.install_log())
            self.assert_installed(target, small())


class KilledInstall(FaultTestCase):
    """The installer killed while it extracts (early, halfway, late, by the files
    already written): the next run completes, and the entry it writes uninstalls."""
    fault = "killed install"

    def test_a_run_killed_while_extracting_is_repaired_by_the_next(self):
        folder = self.host(PRODUCT_DIR)
        for share in (0.1, 0.5, 0.9):
            with self.subTest(share=share), self.fault_run():
                run = self.start_program(big().setup, "/InstallSlience", "true")
                written = wait_for(lambda: len(self.folder_files(folder)) >= share * len(big().files),
                                   timeout=240, interval=0.01)
                self.assertTrue(written, "the install did not write files")
                self.assertGreater(self.kill_all(big().setup.name), 0, "the install ended before the kill")
                run.communicate(timeout=60)

                self.assertEqual(self.install(big()), 0, self.install_log())
                self.assert_installed(PRODUCT_DIR, big())
                self.assertEqual(self.uninstall_from_entry(), 0)
                self.assert_removed(PRODUCT_DIR)


class FileInUse(FaultTestCase):
    """A program holds a payload file while a newer version installs: the new file
    is written, the old one waits aside for the restart, the run ends with 3010."""
    fault = "file in use"

    def test_a_held_file_is_replaced_and_the_old_one_goes_at_the_restart(self):
        self.assertEqual(self.install(small()), 0, self.install_log())
        held = PRODUCT_DIR + "\\data3\\file-0003.bin"
        holder = self.start(TOOLS / "holdfile.exe", held, "C:\\hold.txt", "C:\\release.txt", "image")
        self.assertTrue(wait_for(lambda: "held" in read_text(self.host("C:\\hold.txt"))))

        with self.fault_run():
            self.assertEqual(self.install(small_v2()), 3010, self.install_log())
            self.assertIn("file-0003.bin could not be created: 32", self.install_log())
            self.assert_installed(PRODUCT_DIR, small_v2())
            self.assertEqual(self.registry(HKLM_UNINSTALL)["DisplayVersion"], ("sz", "1.0.1.0"))
            # The old bytes wait in the temporary folder, scheduled for deletion at the restart.
            old = small().files["data3/file-0003.bin"]
            aside = [p for p in self.temp_dir().glob("zrl*.tmp") if p.read_bytes() == old]
            self.assertEqual(len(aside), 1, sorted(p.name for p in self.temp_dir().iterdir()))
            self.assertTrue(any(p.endswith("\\" + aside[0].name) for p in self.pending_renames()),
                            self.pending_renames())
        self.host("C:\\release.txt").write_text("go")
        holder.wait(timeout=30)


class DamagedPayload(FaultTestCase):
    """Copies of the installer with one part of the payload archive damaged: each
    ends with 1603, leaves no damaged file and says in the log what is damaged."""
    fault = "damaged payload"

    def archive_offset(self, exe):
        """Where the payload archive (as stored: its first two bytes exchanged) lies in the file."""
        stored = resource(exe, "_7Z/APP.7Z")
        data = exe.read_bytes()
        offset = data.find(stored[:4096])
        self.assertGreater(offset, 0)
        self.assertEqual(data.find(stored[:4096], offset + 1), -1)
        return offset

    def test_each_damaged_part_is_named_and_leaves_nothing_damaged(self):
        original = small().setup.read_bytes()
        base = self.archive_offset(small().setup)
        next_offset, next_size = struct.unpack_from("<QQ", original, base + 12)
        header = base + 32 + next_offset
        crc_of = zlib.crc32(small().files["data3/file-0003.bin"]).to_bytes(4, "little")
        crc_at = original.find(crc_of, header, header + next_size)
        self.assertGreater(crc_at, 0, "the file's CRC is not in the header database")

        def flip(data, at):
            data[at] ^= 0x5A

        def changed_crc(data):
            # A file's CRC changed, the header CRCs made to match: only the file's check can see it.
            flip(data, crc_at)
            struct.pack_into("<I", data, base + 28, zlib.crc32(data[header:header + next_size]))
            struct.pack_into("<I", data, base + 8, zlib.crc32(data[base + 12:base + 32]))

        cases = [
            ("signature", lambda d: flip(d, base + 2), r"the signature header is damaged: no 7z signature", True),
            ("start header CRC", lambda d: flip(d, base + 8), r"the signature header is damaged: its CRC", True),
            ("header database", lambda d: flip(d, header + next_size // 2), r"the header database is damaged", True),
            ("packed stream", lambda d: flip(d, base + 32 + next_offset // 2),
             r"\S+: (its CRC does not match|the packed stream of its block is damaged)", False),
            ("a file's CRC", changed_crc, r"data3\\file-0003\.bin: its CRC does not match", False),
        ]
        folder = self.host(PRODUCT_DIR)
        for name, damage, said, nothing_written in cases:
            with self.subTest(name), self.fault_run():
                data = bytearray(original)
                damage(data)
                setup = self.prefix / "damaged.exe"
                setup.write_bytes(data)
                for log in self.temp_dir().glob("Install_*.log"):
                    log.unlink()
                self.assertEqual(self.run_program(setup, "/InstallSlience", "true"), 1603)
                log = self.install_log()
                self.assertRegex(log, r"payload not extracted into .*Sample App: " + said)
                self.assertEqual(self.wrong_files(folder, small()), [], "a damaged file stayed")
                written = [n for n in self.folder_files(folder) if n in small().files]
                if nothing_written:
                    self.assertEqual(written, [])
                else:
                    named = re.search(r"Sample App: (\S+): ", log)[1].replace("\\", "/")
                    self.assertNotIn(named, written)
                self.assertEqual(self.registry(HKLM_UNINSTALL), {})
        with self.fault_run():
            # The intact installer repairs whatever the damaged ones left.
            self.assertEqual(self.install(small()), 0, self.install_log())
            self.assert_installed(PRODUCT_DIR, small())


class ConcurrentInstalls(FaultTestCase):
    """Two silent installs of one product at once: one installs, the other ends
    with 1618 before it changes anything."""
    fault = "concurrent installs"

    def test_the_second_silent_install_is_refused_while_the_first_runs(self):
        folder = self.host(PRODUCT_DIR)
        with self.fault_run():
            first = self.start_program(big().setup, "/InstallSlience", "true")
            self.assertTrue(wait_for(lambda: len(self.folder_files(folder)) >= 10, timeout=240, interval=0.02))
            self.assertEqual(self.run_program(big().setup, "/InstallSlience", "true"), 1618)
            self.assertEqual(self.exit_code(first), 0)
            self.assert_installed(PRODUCT_DIR, big())
            self.assertIn("another silent install of this product is running", self.install_log())

        self.assertEqual(self.uninstall_from_entry(), 0)
        with self.fault_run():
            # Started together: whichever comes first installs.
            runs = [self.start_program(big().setup, "/InstallSlience", "true") for _ in range(2)]
            self.assertEqual(sorted(self.exit_code(r) for r in runs), [0, 1618])
            self.assert_installed(PRODUCT_DIR, big())


class KilledUninstall(FaultTestCase):
    """The uninstaller and its private copy killed before and while they delete:
    the uninstall entry stays until the end, so the next uninstall finishes."""
    fault = "killed uninstall"

    def test_an_uninstall_killed_midway_runs_again_to_the_end(self):
        folder = self.host(PRODUCT_DIR)
        copies = lambda: sorted(self.temp_dir().glob("zrlu-*/Uninstall.exe"))  # noqa: E731
        for when in ("copy started", "half deleted"):
            self.assertEqual(self.install(big()), 0, self.install_log())
            with self.subTest(when), self.fault_run():
                before = copies()
                started = self.trace().count(COPY_STARTED)
                run = self.start_program(PRODUCT_DIR + "\\Uninstall.exe", "/S")
                if when == "copy started":
                    # The first process has seen its copy start, and the copy runs beside it. Not
                    # earlier: a Wine process killed while it creates one leaves the half-made
                    # one waiting forever, which no Windows kill does.
                    struck = (wait_for(lambda: self.trace().count(COPY_STARTED) > started, timeout=120, interval=0.01)
                              and wait_for(lambda: len(self.wine_pids("Uninstall.exe")) >= 2, interval=0.01))
                else:
                    struck = wait_for(lambda: len(self.folder_files(folder)) <= len(big().files) // 2,
                                      timeout=120, interval=0.01)
                self.assertTrue(struck)
                self.assertGreater(self.kill_all("Uninstall.exe"), 0, "the uninstall ended before the kill")
                run.communicate(timeout=60)
                # The killed copy goes at the next restart.
                killed_copy = [c for c in copies() if c not in before]
                self.assertEqual(len(killed_copy), 1)
                self.assertTrue(any(p.endswith(killed_copy[0].parent.name) for p in self.pending_renames()))

                self.assertEqual(self.uninstall_from_entry(), 0)
                self.assert_removed(PRODUCT_DIR)

if __name__ == "__main__":
    unittest.main()
