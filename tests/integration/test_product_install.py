"""The carried recipes installing the sample product, end to end, through a
real silent install: files, uninstall scripts, registry, shortcuts, service,
firewall commands, the statistics report and the listen window."""
import datetime
import os
import hashlib
import re
import subprocess
import sys
import unittest
from pathlib import Path

from variants import build_installer, collector_globals
from winetest import BUILD, TOOLS, WineTestCase, read_text, wait_for

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from statcollector import SilentServer, StatCollector  # noqa: E402

INSTALL_DIR = "C:\\Program Files (x86)\\Tarnwick"
PAYLOAD = BUILD / "payload"
HKLM_PRODUCT = "HKLM\\Software\\Wow6432Node\\tarnwick"
HKLM_UNINSTALL = "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tarnwick"
HKCU_PRODUCT = "HKCU\\Software\\tarnwick"
HKCU_RUN = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
PROGRAMS = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tarnwick"


class ProductInstall(WineTestCase):
    timeout = 300

    def setUp(self):
        super().setUp()
        self.record_netsh()
        self.start_session()
        # The collector listens for the whole test, on ports the system chose; the
        # carried recipes are packed to report there on first use.
        self.stats = self.enterContext(StatCollector())
        self.built = {}

    def product(self, name="product_installer", **replacements):
        """The carried recipes reporting to this test's collector, `replacements` on top."""
        if name not in self.built:
            self.built[name] = build_installer(self.prefix, name, {**collector_globals(self.stats), **replacements})
        return self.built[name]

    def install(self, *args, setup=None, collector=True):
        """Runs an installer (default: product()); returns (exit code, the reports of the run).
        collector: wait for its install report (UDP and HTTP)."""
        setup = setup or self.product()
        seen = self.stats.mark()
        code = self.run_program(setup, *args)
        if collector:
            self.stats.wait(1, channel="http", since=seen)
            self.stats.wait(1, channel="udp", since=seen)
        return code, self.stats.records[seen:]

    def link(self, path):
        out = "C:\\zrl-link.txt"
        self.assertEqual(self.run_program(TOOLS / "lnkinfo.exe", "link", path, out), 0, path)
        return dict(line.split("=", 1) for line in read_text(self.host(out)).splitlines() if "=" in line)

    def test_silent_install_of_the_sample_product(self):
        listener, out, hwnd = self.start_listener(timeout_ms=600000)
        first_day = datetime.date.today()
        code, records = self.install("/InstallSlience", "true", "/InstallListenWnd", hwnd)
        install_days = {first_day.strftime("%Y%m%d"), datetime.date.today().strftime("%Y%m%d")}
        self.assertEqual(code, 0)

        # Every payload file, byte for byte, and the two uninstall scripts.
        for source in sorted(PAYLOAD.iterdir()):
            with self.subTest(file=source.name):
                self.assertEqual(self.host(f"{INSTALL_DIR}\\{source.name}").read_bytes(), source.read_bytes())
        carried = {}
        for deployed, chunk in (("Uninst.dar0", "GLOBAL_VAR.LUAC"), ("Uninst.dar1", "UNINSTSCRIPT.LUAC")):
            carried[chunk] = subprocess.run(["7zz", "e", "-tPE", "-so", str(self.product()), ".rsrc/LUA/" + chunk],
                                            capture_output=True, check=True).stdout
            self.assertEqual(self.host(INSTALL_DIR + "\\" + deployed).read_bytes(), carried[chunk])

        # The product key under both roots, the uninstall entry and the autostart value.
        lm, cu, uninst = self.registry(HKLM_PRODUCT), self.registry(HKCU_PRODUCT), self.registry(HKLM_UNINSTALL)
        # The day the install ran, which is either side of a midnight that passed meanwhile.
        self.assertIn(uninst.get("InstallDate", ("sz", None))[1], install_days)
        for values in (lm, cu):
            self.assertEqual(values["AppPath"], ("sz", INSTALL_DIR))
            self.assertEqual(values["UnionId"], ("dword", 40004))
            self.assertEqual(values["OEMUnionId"], ("dword", 13000))
            self.assertEqual(values["OemID"], ("dword", 1))
            self.assertEqual(values["UserID"][0], "hex")
        self.assertEqual(cu["DisplayVersion"], ("sz", "1.0.0.6"))
        self.assertEqual(cu["Version"], ("dword", 100000006))
        self.assertEqual(cu["StartMenuShortcutChk"], ("dword", 1))
        self.assertEqual(uninst, {
            "DisplayIcon": ("sz", INSTALL_DIR + "\\TarnwickMain.exe"),
            "DisplayName": ("sz", "Tarnwick"),
            "DisplayVersion": ("sz", "1.0.0.6"),
            # Bytes / 1024 is fractional; the registry function rounds it as Lua does.
            "EstimatedSize": ("dword", round(244736622 / 1024)),
            "NoModify": ("dword", 1),
            "NoRepair": ("dword", 1),
            "Publisher": ("sz", "Tarnwick Software Ltd."),
            "UninstallString": ("sz", '"' + INSTALL_DIR + '\\Uninstall.exe"'),
            "QuietUninstallString": ("sz", '"' + INSTALL_DIR + '\\Uninstall.exe" /S'),
            "InstallLocation": ("sz", INSTALL_DIR),
            "InstallDate": uninst["InstallDate"],   # checked above
            # The installer's record of the deployed uninstall scripts, for the uninstaller's check.
            "UninstDar0Sha256": ("sz", hashlib.sha256(carried["GLOBAL_VAR.LUAC"]).hexdigest()),
            "UninstDar1Sha256": ("sz", hashlib.sha256(carried["UNINSTSCRIPT.LUAC"]).hexdigest()),
        })
        self.assertEqual(self.registry(HKCU_RUN)["Tarnwick"], ("sz", INSTALL_DIR + "\\TarnwickMain.exe /auto"))

        # Shortcuts: the program group with two links, and the desktop link.
        main = self.link(PROGRAMS + "\\Tarnwick.lnk")
        self.assertEqual((main["target"], main["arguments"]), (INSTALL_DIR + "\\TarnwickMain.exe", "/menu"))
        remove = self.link(PROGRAMS + "\\卸载Tarnwick.lnk")
        self.assertEqual((remove["target"], remove["arguments"]), (INSTALL_DIR + "\\Uninstall.exe", ""))
        desktop = self.link("C:\\users\\Public\\Desktop\\Tarnwick.lnk")
        self.assertEqual(desktop["target"], INSTALL_DIR + "\\TarnwickMain.exe")

        # The service runs; the firewall rules were asked for.
        query = subprocess.run(["wine", "sc", "query", "tarnwickSvc"], env=self.env,
                               capture_output=True, text=True).stdout
        self.assertRegex(query, r"STATE\s+:\s+4\s+RUNNING")
        program = INSTALL_DIR + "\\TarnwickMain.exe"
        self.assertEqual(read_text(self.host("C:\\netsh.log")).splitlines(), [
            'advfirewall firewall delete rule name="Tarnwick"',
            f'advfirewall firewall add rule name="Tarnwick" dir=in program="{program}" action=allow',
            f'advfirewall firewall add rule name="Tarnwick" dir=out program="{program}" action=allow',
        ])

        # The install report, over UDP and HTTP, and the end of the install.
        udp = [r["json"] for r in records if r["channel"] == "udp"]
        self.assertIn({"type": "install", "kind": 1, "appid": 158, "unionid": 40004},
                      [{k: r.get(k) for k in ("type", "kind", "appid", "unionid")} for r in udp])
        self.assertTrue(any(r.get("path") == "/api/InstallStat" for r in records if r["channel"] == "http"), records)
        listener.wait(timeout=30)
        self.assertIn("3014 wparam=0 lparam=0", read_text(out))
        log = "".join(text for _, text in self.install_log())
        self.assertIn(f"install folder {INSTALL_DIR} inherits the protection of Program Files", log)

    def test_reinstall_over_another_channel_keeps_the_first_channel(self):
        for root in ("HKLM\\Software\\Wow6432Node\\tarnwick", "HKCU\\Software\\tarnwick"):
            for name, value in (("UnionId", "40123"), ("OEMUnionId", "12345"), ("AppPath", "C:\\Old")):
                kind = "REG_SZ" if name == "AppPath" else "REG_DWORD"
                subprocess.run(["wine", "reg", "add", root, "/v", name, "/t", kind, "/d", value, "/f"],
                               env=self.env, stdout=subprocess.DEVNULL, check=True)
        code, records = self.install("/InstallSlience", "true")
        self.assertEqual(code, 0)
        for key in (HKLM_PRODUCT, HKCU_PRODUCT):
            values = self.registry(key)
            self.assertEqual(values["UnionId"], ("dword", 40123))
            self.assertEqual(values["OEMUnionId"], ("dword", 12345))
        # The earlier install's folder is reused and rewritten.
        self.assertEqual(self.registry(HKCU_PRODUCT)["AppPath"], ("sz", "C:\\Old"))
        self.assertTrue(self.host("C:\\Old\\TarnwickMain.exe").exists())
        udp = [r["json"] for r in records if r["channel"] == "udp" and r["json"].get("type") == "install"]
        self.assertEqual([(r["kind"], r["unionid"]) for r in udp], [(3, 40123)])

    def test_path_and_channel_switches(self):
        code, _ = self.install("/InstallSlience", "true", "/path:C:\\Custom\\Tarnwick", "-uid=40555", "-UID=1")
        self.assertEqual(code, 0)
        self.assertTrue(self.host("C:\\Custom\\Tarnwick\\TarnwickMain.exe").exists())
        self.assertEqual(self.registry(HKLM_PRODUCT)["UnionId"], ("dword", 40555))
        self.assertEqual(self.registry(HKLM_UNINSTALL)["InstallLocation"], ("sz", "C:\\Custom\\Tarnwick"))

    def test_install_folders_outside_program_files_are_protected_and_links_refused(self):
        drive = self.prefix / "drive_d"
        drive.mkdir()
        (self.prefix / "dosdevices" / "d:").symlink_to(drive)
        (drive / "Existing").mkdir()
        self.host("C:\\Elsewhere").mkdir()
        (self.prefix / "drive_c" / "Linked").symlink_to(self.host("C:\\Elsewhere"))
        dacl = "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
        # The recipe creates the folder before the install phase: the host re-applies the DACL.
        cases = [
            ("C:\\Linked", 1603, "the install folder C:\\Linked is a link or junction to another place"),
            ("D:\\", 1603, "the install folder \"D:\\\" is a drive root, a system folder or no full path"),
            ("C:\\Tarnwick", 0, f"install folder C:\\Tarnwick given {dacl}: 0"),
            ("D:\\Existing", 0, f"install folder D:\\Existing given {dacl}: 0"),
        ]
        for folder, expected, line in cases:
            with self.subTest(folder):
                for log in self.temp_dir().glob("Install_*.log"):
                    log.unlink()
                code, _ = self.install("/InstallSlience", "true", "/path:" + folder, collector=False)
                self.assertEqual(code, expected)
                self.assertIn(line, "".join(text for _, text in self.install_log()))
        # Nothing was written through the link.
        self.assertEqual(list(self.host("C:\\Elsewhere").iterdir()), [])

    def test_file_name_markers_and_channel_when_enabled(self):
        # Product name, channel and a third part; @stt: silent without starting the
        # product; @dtc/@smc: no desktop link, no program group.
        name = "Tarnwick_40123_setup@dtc@smc@stt.exe"
        switches = self.product("product_switches_installer", global_enable_ss_install=True,
                                global_disable_analyze_params_from_file_name=False)
        setup = self.install_file(switches, "C:\\Downloads\\" + name)
        code, _ = self.install(setup=setup)
        self.assertEqual(code, 0)
        self.assertTrue(self.host(INSTALL_DIR + "\\TarnwickMain.exe").exists())
        self.assertEqual(self.registry(HKLM_PRODUCT)["UnionId"], ("dword", 40123))
        self.assertEqual(self.registry(HKCU_PRODUCT)["StartMenuShortcutChk"], ("dword", 0))
        self.assertFalse(self.host(PROGRAMS).exists())
        self.assertFalse(self.host("C:\\users\\Public\\Desktop\\Tarnwick.lnk").exists())

    def test_a_locked_payload_file_is_moved_aside_and_replaced_at_the_restart(self):
        self.assertEqual(self.install("/InstallSlience", "true")[0], 0)
        locked = INSTALL_DIR + "\\shellaid.dll"
        self.host(locked).write_bytes(b"an older copy, loaded by some process")
        holder = self.start(TOOLS / "holdfile.exe", locked, "C:\\hold.txt", "C:\\release.txt", "image")
        self.assertTrue(wait_for(lambda: "held" in read_text(self.host("C:\\hold.txt"))))

        # The old copy waits in the temporary folder for its deletion at restart: 3010.
        self.assertEqual(self.install("/InstallSlience", "true")[0], 3010)
        self.assertEqual(self.host(locked).read_bytes(), (PAYLOAD / "shellaid.dll").read_bytes())
        moved = [p for p in self.temp_dir().glob("JsZ*") if p.read_bytes().startswith(b"an older copy")]
        self.assertEqual(len(moved), 1, list(self.temp_dir().iterdir()))
        pending = self.registry("HKLM\\System\\CurrentControlSet\\Control\\Session Manager")
        self.assertIn(moved[0].name, pending["PendingFileRenameOperations"][1].decode("utf-16-le"))
        self.host("C:\\release.txt").write_text("go")
        holder.wait(timeout=30)

    def test_a_locked_file_folder_found_beside_the_install_folder_is_not_used(self):
        # Anyone can create folders at the root of a second drive: a del_reboot made
        # there beforehand, with someone's file and a link to other data, stays as it is.
        drive = self.prefix / "drive_d"
        drive.mkdir()
        (self.prefix / "dosdevices" / "d:").symlink_to(drive)
        planted = drive / "del_reboot"
        planted.mkdir()
        (planted / "notes.txt").write_text("someone else's")
        self.host("C:\\victim").mkdir()
        self.host("C:\\victim\\data.txt").write_text("precious")
        os.symlink(self.host("C:\\victim"), planted / "link")
        self.assertEqual(self.install("/InstallSlience", "true", "/path:D:\\Tarnwick", collector=False)[0], 0)
        holder = self.start(TOOLS / "holdfile.exe", "D:\\Tarnwick\\shellaid.dll", "C:\\hold.txt", "C:\\release.txt",
                            "loaded")
        self.assertTrue(wait_for(lambda: "held" in read_text(self.host("C:\\hold.txt"))))

        self.assertEqual(self.install("/InstallSlience", "true", "/path:D:\\Tarnwick", collector=False)[0], 3010)
        self.assertEqual(sorted(p.name for p in planted.iterdir()), ["link", "notes.txt"])
        self.assertEqual(self.host("C:\\victim\\data.txt").read_text(), "precious")
        # The held copy went to a new folder of the installer's own, kept for the restart.
        ours = [p for p in drive.iterdir() if p.name.startswith("del_reboot (")]
        self.assertEqual(len(ours), 1, list(drive.iterdir()))
        self.assertTrue([p for p in ours[0].glob("JsZ*") if p.stat().st_size], list(ours[0].iterdir()))
        self.host("C:\\release.txt").write_text("go")
        holder.wait(timeout=30)

    def install_log(self):
        """(time, text) of each line of the install log, %TEMP%\\Install_<date>.log."""
        lines = []
        for line in self.daily_log_bytes().decode("latin-1").splitlines():
            match = re.match(r"\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\] (.*)", line)
            if match:
                lines.append((datetime.datetime.strptime(match[1], "%Y-%m-%d %H:%M:%S.%f"), match[2]))
        return lines

    def test_a_silent_statistics_server_does_not_hold_the_install_up(self):
        server = self.enterContext(SilentServer())
        post_url = f"http://127.0.0.1:{server.port}/api/InstallStat"
        silent = self.product("product_silent_server_installer", global_install_PostURL=post_url)
        code, _ = self.install("/InstallSlience", "true", setup=silent, collector=False)
        self.assertEqual(code, 0)
        self.assertGreaterEqual(len(server.connections), 1, "the report never tried the server")
        # The recipe logs before the report and the post URL after it: by the installer's
        # own clock, the report gave up within its cap (5 s) and some seconds for the rest
        # on a loaded machine; a post without the cap would have waited the client's 15 s.
        log = self.install_log()
        starts = [i for i, (_, text) in enumerate(log) if text.endswith("log:start install report info")]
        self.assertEqual(len(starts), 1, "the report's start is not logged once")
        ends = [t for t, text in log[starts[0]:] if text.endswith("log:" + post_url)]
        self.assertTrue(ends, "the post URL is not logged after the report")
        self.assertLess((ends[0] - log[starts[0]][0]).total_seconds(), 5 + 5)


if __name__ == "__main__":
    unittest.main()
