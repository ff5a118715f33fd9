"""How runs end, through the real installer: every ending has its exit code, one
3014 with that code to the listen window and a last log line that says why; a
silent run never shows a window and never waits on one."""
import re
import subprocess
import unittest

from scriptrun import ScriptTestCase
from winetest import SOURCE, TOOLS, WineTestCase, installer, read_text, wait_for

HKCU_PRODUCT = "HKCU\\Software\\tarnwick"
FIRST_DELETE_FAILURE = "kq C:\\box\\held.txt could not be deleted (attempt 1 of 5)"
SESSION_MANAGER = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"


class SilentTestCase(WineTestCase):
    timeout = 180

    def setUp(self):
        super().setUp()
        self.start_session()
        self.runs = 0

    def log_lines(self):
        self.assertTrue(self.daily_logs(), "no install log")
        return self.daily_log_bytes().decode("utf-8", "replace").splitlines()

    def run_silently(self, setup, *args, env=None, listen=True):
        """Runs an installer silently under a window watcher; returns
        (exit code, listener output, windows seen)."""
        self.runs += 1
        watched, stop = f"C:\\windows-{self.runs}.txt", f"C:\\stop-watch-{self.runs}.txt"
        watcher = self.start(TOOLS / "windowwatch.exe", watched, stop, 300000)
        self.assertTrue(wait_for(lambda: "watching" in read_text(self.host(watched))))
        listen_args, out = [], None
        if listen:
            self.host("C:\\listener.txt").unlink(missing_ok=True)
            listener, out, hwnd = self.start_listener(timeout_ms=600000)
            listen_args = ["/InstallListenWnd", hwnd]
        code = self.run_program(setup, "/InstallSlience", "true", *listen_args, *args, env=env)
        self.host(stop).write_text("stop")
        watcher.wait(timeout=30)
        windows = read_text(self.host(watched)).splitlines()[1:]
        return code, (read_text(out) if out else ""), windows


class SilentEndings(SilentTestCase):
    def test_each_ending_has_its_code_its_message_and_its_reason_without_a_window(self):
        # The other-channel case: an install of another channel (union id) is present.
        subprocess.run(["wine", "reg", "add", HKCU_PRODUCT, "/v", "UnionId", "/t", "REG_DWORD", "/d", "40123", "/f"],
                       env=self.env, check=True, capture_output=True)
        subprocess.run(["wine", "reg", "add", HKCU_PRODUCT, "/v", "AppPath", "/d", "C:\\Old\\Tarnwick", "/f"],
                       env=self.env, check=True, capture_output=True)
        phases = installer("phases_installer")
        cases = [
            ("script error", phases, {"ZRL_TEST_FAIL_PHASE": "OnInstall"}, 1603,
             "script error: instscript.lua:", "boom in OnInstall"),
            ("os.exit in a phase", phases, {"ZRL_TEST_EXIT_PHASE": "BeforeComplete", "ZRL_TEST_EXIT_CODE": "1603"},
             1603, "leaving in BeforeComplete", "the recipe ended the run with os.exit(1603)"),
            ("truncated payload", installer("product_truncated_installer"), {}, 1603,
             "install ends with 1603: the payload could not be extracted", "os.exit(1603)"),
            ("another channel's install", installer("product_nocover_installer"), {}, 1638,
             "install ends with 1638: another channel's install is present", "os.exit(1638)"),
        ]
        for label, setup, env, expected, reason, last in cases:
            with self.subTest(label):
                code, heard, windows = self.run_silently(setup, env=env)
                self.assertEqual(code, expected)
                self.assertEqual(windows, [], "a silent run showed a window")
                self.assertRegex(heard, rf"(?m)^3014 wparam={expected} lparam=0 ")
                lines = self.log_lines()
                self.assertIn(f"run ended with exit code {expected}: ", lines[-1])
                self.assertIn(last, lines[-1])
                self.assertTrue(any(reason in line for line in lines[-40:]), lines[-40:])

    def test_a_script_error_is_logged_with_its_call_stack(self):
        code, _, _ = self.run_silently(installer("phases_installer"), env={"ZRL_TEST_FAIL_PHASE": "OnInstall"},
                                       listen=False)
        self.assertEqual(code, 1603)
        log = "\n".join(self.log_lines())
        self.assertIn("script error:       <call stack>", log)
        self.assertRegex(log, r"script error: --  \| unknown : line \d+ \[@instscript.lua : line \d+\]")
        self.assertIn("boom in OnInstall", self.trace())
        # No later phase ran.
        self.assertNotIn("BeforeComplete", read_text(self.host("C:\\phases.txt")))

    def test_a_deletion_left_for_the_next_restart_ends_with_3010(self):
        code, heard, _ = self.run_silently(installer("phases_installer"),
                                           env={"ZRL_TEST_REBOOT_FILE": "C:\\in-use.dat"})
        self.assertEqual(code, 3010)
        self.assertIn("reboot=true", read_text(self.host("C:\\phases.txt")))
        self.assertRegex(heard, r"(?m)^3014 wparam=3010 lparam=0 ")
        pending = self.registry(SESSION_MANAGER)["PendingFileRenameOperations"][1].decode("utf-16-le")
        self.assertIn("C:\\in-use.dat", pending)
        # A completed run also leaves the daily log it wrote for deletion at the restart.
        log_name = next(self.temp_dir().glob("Install_*.log")).name
        self.assertIn("\\" + log_name, pending)
        self.assertIn("run ended with exit code 3010: ", self.log_lines()[-1])

    def test_message_boxes_answer_their_default_button_and_are_logged(self):
        code, _, windows = self.run_silently(installer("phases_installer"), env={"ZRL_TEST_MSGBOXES": "1"},
                                             listen=False)
        self.assertEqual(code, 0)
        self.assertEqual(windows, [])
        # OK box: OK; OK/Cancel: OK (first button); Yes/No with the second button as default: No.
        self.assertIn("msgbox=1,1,7", read_text(self.host("C:\\phases.txt")))
        log = "\n".join(self.log_lines())
        self.assertIn("message box not shown (unattended run), answered 1: [] plain box", log)
        self.assertIn("message box not shown (unattended run), answered 7: [ask] second default", log)

    def test_a_file_that_cannot_be_deleted_is_retried_then_ignored(self):
        self.host("C:\\box\\held.txt").parent.mkdir(parents=True)
        # (label, released once the first attempt failed, Lua_DeleteFile's result, file left)
        cases = [("held throughout", False, "true", True), ("released during the retries", True, "true", False)]
        for label, release, result, still_there in cases:
            with self.subTest(label):
                self.host("C:\\box\\held.txt").write_text("held")
                for name in ("held.txt", "release.txt"):
                    self.host("C:\\" + name).unlink(missing_ok=True)
                holder = self.start(TOOLS / "holdfile.exe", "C:\\box\\held.txt", "C:\\held.txt", "C:\\release.txt")
                self.assertTrue(wait_for(lambda: "held" in read_text(self.host("C:\\held.txt"))))
                self.host("C:\\phases.txt").unlink(missing_ok=True)
                logged_before = len(self.log_lines()) if list(self.temp_dir().glob("Install_*.log")) else 0
                first_failures = self.trace().count(FIRST_DELETE_FAILURE)
                setup = self.start_program(installer("phases_installer"), "/InstallSlience", "true",
                                           env={"ZRL_TEST_DELETE": "C:\\box\\held.txt"})
                if release:
                    self.assertTrue(wait_for(lambda: self.trace().count(FIRST_DELETE_FAILURE) > first_failures),
                                    "the first attempt was not traced")
                    self.host("C:\\release.txt").write_text("go")
                self.assertEqual(self.exit_code(setup), 0)
                self.host("C:\\release.txt").write_text("go")
                holder.wait(timeout=30)
                self.assertIn(f"delete={result}", read_text(self.host("C:\\phases.txt")))
                self.assertEqual(self.host("C:\\box\\held.txt").exists(), still_there)
                ignored = any("held.txt could not be deleted after 5 attempts, ignored" in line
                              for line in self.log_lines()[logged_before:])
                self.assertEqual(ignored, still_there)


class ListenWindowGuards(SilentTestCase):
    def test_handles_that_name_no_window_reach_no_window(self):
        # "0x1A2B" reads as 0 (decimal only); 65535 is HWND_BROADCAST, which would
        # reach every top-level window, the live listener included.
        for value in ("0x1A2B", "65535"):
            with self.subTest(value):
                self.host("C:\\listener.txt").unlink(missing_ok=True)
                listener, out, _ = self.start_listener(timeout_ms=600000)
                code = self.run_program(installer("phases_installer"), "/InstallSlience", "true",
                                        "/InstallListenWnd", value)
                self.assertEqual(code, 0)
                # A message sent to it would have been handled (and recorded) before the run ended.
                self.assertNotIn("3014", read_text(out))
                self.assertIsNone(listener.poll(), "the listener was told something")
                listener.kill()

    def test_a_hung_listener_cannot_hold_the_installer(self):
        out = "C:\\listener.txt"
        listener = self.start(TOOLS / "listener.exe", out, "C:\\phases.txt", 240000, 200000)
        text = wait_for(lambda: "hwnd=" in read_text(self.host(out)) and read_text(self.host(out)))
        hwnd = int(text.split("hwnd=")[1].split()[0])
        setup = self.start_program(installer("phases_installer"), "/InstallSlience", "true",
                                   "/InstallListenWnd", hwnd)
        # The send gives up after at most a minute; the listener is still asleep then.
        self.assertEqual(self.exit_code(setup, timeout=120), 0)
        self.assertIsNone(listener.poll())
        self.assertNotIn("awake", read_text(self.host(out)))
        self.assertIn("the listen window did not take UM_INSTALLER_DONE", self.trace())
        listener.kill()


class LogSwitch(SilentTestCase):
    """/Log <path>: the install log also in a file a deployment tool names."""

    def test_the_named_file_holds_the_runs_lines_as_utf8(self):
        self.host("C:\\some dir").mkdir()
        cases = [("backslashes", "C:\\some dir\\安装.log"), ("forward slashes", "C:/some dir/安装 2.log")]
        for label, path in cases:
            with self.subTest(label):
                self.host("C:\\listener.txt").unlink(missing_ok=True)
                _, out, hwnd = self.start_listener(timeout_ms=600000)
                # /Log first: the switches after its quoted path must still be read.
                code = self.run_program(installer("phases_installer"), "/Log", path, "/InstallSlience", "true",
                                        "/InstallListenWnd", hwnd)
                self.assertEqual(code, 0)
                self.assertRegex(read_text(out), r"(?m)^3014 wparam=0 lparam=0 ")
                lines = self.host(path.replace("/", "\\")).read_bytes().decode("utf-8").splitlines()
                self.assertIn("run ended with exit code 0: completed", lines[-1])
                # The same lines as the end of the daily log, which holds the day's earlier runs too.
                self.assertEqual(self.log_lines()[-len(lines):], lines)

    def test_a_file_that_cannot_be_opened_is_logged_and_the_install_runs(self):
        path = "C:\\no such dir\\安装.log"
        code = self.run_program(installer("phases_installer"), "/InstallSlience", "true", "/Log", path)
        self.assertEqual(code, 0)
        self.assertFalse(self.host("C:\\no such dir").exists())
        lines = self.log_lines()
        self.assertTrue(any(f"the /Log file {path} could not be opened (error 3)" in line for line in lines),
                        lines[:10])
        self.assertIn("run ended with exit code 0: completed", lines[-1])


class ProductWithoutStatistics(SilentTestCase):
    def test_a_missing_statistics_dll_skips_the_report_and_the_install_completes(self):
        code, heard, _ = self.run_silently(installer("product_nostat_installer"))
        self.assertEqual(code, 0)
        self.assertRegex(heard, r"(?m)^3014 wparam=0 lparam=0 ")
        self.assertTrue(self.host("C:\\Program Files (x86)\\Tarnwick\\TarnwickMain.exe").exists())
        lines = self.log_lines()
        self.assertTrue(any(re.search(r"LoadLibrary .*pqstat\.dll failed, install report skipped", line)
                            for line in lines), lines[-20:])
        self.assertIn("run ended with exit code 0: completed", lines[-1])


class RunningClientQuestion(ScriptTestCase):
    """The carried recipe's question when the product is running, answered by a person."""

    def test_cancel_ends_with_1602_and_ok_goes_on(self):
        recipe = "".join((SOURCE / "resources" / "scripts" / name).read_text(encoding="utf-8") + "\n"
                         for name in ("global_var.lua", "instscript.lua"))
        window = self.start(TOOLS / "classwnd.exe", "tarnwickWnd", "C:\\window.txt", 600000)
        self.assertTrue(wait_for(lambda: "ready" in read_text(self.host("C:\\window.txt"))))
        for button, expected in ((2, 1602), (1, 0)):
            with self.subTest(button=button):
                script = self.start_lua(recipe + r'''
                    global_ss_install = false
                    InstallPath = "C:\\Apps\\Tarnwick"
                    ZRLSE_BeforeInstall()
                    put("after", "reached")
                ''')
                reader = self.start(TOOLS / "boxreader.exe", "C:\\box.txt", 60000, button)
                self.assertEqual(reader.wait(timeout=90), 0, "no question was asked")
                self.assertEqual(self.exit_code(script), expected)
                self.assertEqual("after" in self.results(script), expected == 0)
        self.assertIn("检测到 Tarnwick 正在运行", read_text(self.host("C:\\box.txt")))
        self.assertIn("install ends with 1602: Tarnwick is running and the person cancelled the install",
                      self.trace())
        window.kill()


if __name__ == "__main__":
    unittest.main()
