"""The uninstaller, silent, end to end: the carried installer installs the sample
product, then Uninstall.exe /S (started from the install folder, as Add/Remove
Programs and winget start it) removes it through its private copy."""
import re
import subprocess
import sys
import unittest
from pathlib import Path

from variants import build_installer, collector_globals
from winetest import TOOLS, WineTestCase, installer, read_text, wait_for

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from statcollector import StatCollector  # noqa: E402

INSTALL_DIR = "C:\\Program Files (x86)\\Tarnwick"
UNINSTALL = INSTALL_DIR + "\\Uninstall.exe"
HKLM_PRODUCT = "HKLM\\Software\\Wow6432Node\\tarnwick"
HKLM_UNINSTALL = "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tarnwick"
HKCU_PRODUCT = "HKCU\\Software\\tarnwick"
HKCU_RUN = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
PROGRAMS = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tarnwick"
DESKTOP_LINK = "C:\\users\\Public\\Desktop\\Tarnwick.lnk"
SESSION_MANAGER = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"


class UninstallTestCase(WineTestCase):
    timeout = 300

    def setUp(self):
        super().setUp()
        self.record_netsh()
        self.start_session()
        # The install and the uninstall report to this collector, on ports the system chose.
        self.stats = self.enterContext(StatCollector())

    def install(self, *args):
        setup = build_installer(self.prefix, "product_uninstall_installer", collector_globals(self.stats))
        seen = self.stats.mark()
        code = self.run_program(setup, "/InstallSlience", "true", *args)
        self.stats.wait(1, channel="http", since=seen)
        self.assertEqual(code, 0, self.trace())

    def uninstall(self, program, *args):
        """Runs the uninstaller (a Windows path) from where it lies; returns (exit code, its reports)."""
        seen = self.stats.mark()
        code = self.run_program(program, *args)
        self.stats.wait(1, channel="http", since=seen)
        return code, self.stats.records[seen:]

    def uninstall_log(self):
        return "".join(read_text(p) for p in sorted(self.temp_dir().glob("Uninstall_*.log")))

    def pending_renames(self):
        value = self.registry(SESSION_MANAGER).get("PendingFileRenameOperations")
        return value[1].decode("utf-16-le").split("\0") if value else []

    def assert_product_gone(self):
        self.assertFalse(self.host(INSTALL_DIR).exists(),
                         list(self.host(INSTALL_DIR).iterdir()) if self.host(INSTALL_DIR).exists() else None)
        for key in (HKLM_PRODUCT, HKCU_PRODUCT, HKLM_UNINSTALL):
            self.assertEqual(self.registry(key), {}, key)
        self.assertNotIn("Tarnwick", self.registry(HKCU_RUN))
        self.assertFalse(self.host(PROGRAMS).exists())
        self.assertFalse(self.host(DESKTOP_LINK).exists())
        query = subprocess.run(["wine", "sc", "query", "tarnwickSvc"], env=self.env,
                               capture_output=True, text=True).stdout
        self.assertNotRegex(query, r"STATE\s+:")


class SilentUninstall(UninstallTestCase):

    def test_install_then_silent_uninstall_leaves_nothing(self):
        self.install()
        # What the install made, so that its absence below means something.
        self.assertTrue(self.host(DESKTOP_LINK).exists())
        self.assertIn("Tarnwick", self.registry(HKCU_RUN))
        uninst = self.registry(HKLM_UNINSTALL)
        self.assertEqual(uninst["QuietUninstallString"], ("sz", f'"{UNINSTALL}" /S'))
        self.assertRegex(uninst["UninstDar1Sha256"][1], r"^[0-9a-f]{64}$")
        user_data = self.temp_dir().parent / "Tarnwick" / "settings.ini"   # %LOCALAPPDATA%\Tarnwick
        user_data.parent.mkdir(parents=True)
        user_data.write_text("kept")

        code, records = self.uninstall(UNINSTALL, "/S")
        self.assertEqual(code, 0, self.uninstall_log())
        self.assert_product_gone()
        # A silent run never deletes the user's data.
        self.assertEqual(user_data.read_text(), "kept")
        self.assertEqual(read_text(self.host("C:\\netsh.log")).splitlines()[-1],
                         'advfirewall firewall delete rule name="Tarnwick"')
        self.assertTrue(any(r.get("path") == "/api/UnInstallStat" for r in records if r["channel"] == "http"),
                        records)

        # The uninstall ran from a private copy in a folder of its own, not from the install folder.
        log = self.uninstall_log()
        copy = re.search(r"uninstalling from the private copy (\S.*\\zrlu-[0-9a-f]{24}\\Uninstall\.exe)", log)
        self.assertTrue(copy, log)
        self.assertIn("run ended with exit code 0: completed", log)
        # The copy's folder goes at the next restart (a running image cannot be deleted),
        # the moved first image is already gone: nothing of ours waits in the temporary folder.
        folder = copy[1].rsplit("\\", 1)[0]
        self.assertIn(folder, "".join(self.pending_renames()))
        # Its DACL admits only SYSTEM, Administrators and this user; Wine folds that
        # into the Unix mode: nobody else may even enter it (a folder Wine makes
        # without a DACL is 0755).
        mode = (self.temp_dir() / folder.rsplit("\\", 1)[1]).stat().st_mode
        self.assertEqual(mode & 0o027, 0, oct(mode))
        self.assertEqual([p.name for p in self.temp_dir().glob("JsZ*") if p.stat().st_size], [])

    def test_log_switch_copies_the_lines_of_both_processes(self):
        # The variant without the statistics DLL reports to no collector.
        self.assertEqual(self.run_program(installer("product_nostat_installer"), "/InstallSlience", "true"), 0)
        self.host("C:\\some dir").mkdir()
        path = "C:\\some dir\\卸载.log"
        self.assertEqual(self.run_program(UNINSTALL, "/S", "/Log", path), 0)
        self.assert_product_gone()
        copied = self.host(path).read_bytes().decode("utf-8")
        self.assertIn("uninstalling from the private copy", copied)   # the first process
        self.assertRegex(copied, r"run ended with exit code 0: ")       # the private copy

    def test_a_file_in_use_is_moved_aside_and_the_uninstall_needs_a_restart(self):
        self.install()
        held = INSTALL_DIR + "\\shellaid.dll"
        holder = self.start(TOOLS / "holdfile.exe", held, "C:\\hold.txt", "C:\\release.txt", "loaded")
        self.assertTrue(wait_for(lambda: "held" in read_text(self.host("C:\\hold.txt"))))

        code, _ = self.uninstall(UNINSTALL, "/S")
        self.assertEqual(code, 3010, self.uninstall_log())
        self.assertFalse(self.host(held).exists())
        moved = [p for p in self.temp_dir().glob("JsZ*") if p.stat().st_size]
        self.assertEqual(len(moved), 1, list(self.temp_dir().iterdir()))
        self.assertIn(moved[0].name, "".join(self.pending_renames()))
        self.assertIn("completed; ", self.uninstall_log())
        self.host("C:\\release.txt").write_text("go")
        holder.wait(timeout=30)

    def test_install_folder_on_a_second_drive(self):
        drive = self.prefix / "drive_d"
        drive.mkdir()
        (self.prefix / "dosdevices" / "d:").symlink_to(drive)
        self.install("/path:D:\\Tarnwick")
        self.assertTrue((drive / "Tarnwick" / "TarnwickMain.exe").exists())

        code, _ = self.uninstall("D:\\Tarnwick\\Uninstall.exe", "/S")
        self.assertEqual(code, 0, self.uninstall_log())
        # The running first image went to D:\del_reboot (same drive); both are gone at the end.
        self.assertRegex(self.uninstall_log(), r"D:\\+del_reboot\\JsZ")
        self.assertEqual(sorted(p.name for p in drive.iterdir()), [])


class Refusals(UninstallTestCase):
    """An uninstaller that would run changed scripts or delete a folder that is
    not the product's ends with 1603 and deletes nothing."""

    def reg(self, *args):
        subprocess.run(["wine", "reg", *args, "/f"], env=self.env, stdout=subprocess.DEVNULL, check=True)

    def place_uninstaller(self, folder):
        """Uninstall.exe and the deployed scripts in `folder`, which the uninstall entry then names."""
        for name in ("Uninstall.exe", "Uninst.dar0", "Uninst.dar1"):
            self.install_file(self.host(INSTALL_DIR + "\\" + name), folder.rstrip("\\") + "\\" + name)
        self.reg("add", HKLM_UNINSTALL, "/v", "InstallLocation", "/d", folder)
        return folder.rstrip("\\") + "\\Uninstall.exe"

    def test_changed_scripts_and_foreign_folders(self):
        self.install()
        before = sorted(p.name for p in self.host(INSTALL_DIR).iterdir())

        dar1 = self.host(INSTALL_DIR + "\\Uninst.dar1")

        def changed_recipe():
            dar1.write_bytes(dar1.read_bytes() + b"\0")
            return UNINSTALL

        def unrecorded():
            dar1.write_bytes(dar1.read_bytes()[:-1])
            self.reg("delete", HKLM_UNINSTALL, "/v", "UninstDar0Sha256")
            return UNINSTALL

        cases = [
            ("the drive root", lambda: self.place_uninstaller("C:\\"), "is no product's install folder"),
            ("a folder without the product", lambda: self.place_uninstaller("C:\\Other"),
             "does not hold the product's program"),
            ("a changed recipe", changed_recipe, "differ from the ones the installer wrote"),
            ("digests not recorded", unrecorded, "no uninstall entry under HKLM records"),
        ]
        self.host("C:\\keep.txt").write_text("not ours")
        for name, arrange, why in cases:
            with self.subTest(name):
                program = arrange()
                for log in self.temp_dir().glob("Uninstall_*.log"):
                    log.unlink()
                self.assertEqual(self.run_program(program, "/S"), 1603)
                self.assertIn(why, self.uninstall_log())
                self.assertRegex(self.uninstall_log(), r"run ended with exit code 1603: refused: ")
                self.assertEqual(sorted(p.name for p in self.host(INSTALL_DIR).iterdir()), before)
                self.assertTrue(self.host("C:\\keep.txt").exists())
                self.assertIn("DisplayName", self.registry(HKLM_UNINSTALL))
                self.reg("add", HKLM_UNINSTALL, "/v", "InstallLocation", "/d", INSTALL_DIR)


if __name__ == "__main__":
    unittest.main()
