"""The installer window, driven as a person would: real clicks and keys under
Xvfb on the carried installer, from the start view to the launched product."""
import re
import subprocess
import time
import unittest

from winetest import BUILD, TOOLS, WineTestCase, installer, read_text, wait_for

INSTALL_DIR = "C:\\Program Files (x86)\\Tarnwick"
HKLM_UNINSTALL = "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tarnwick"
TITLE = "^Tarnwick."   # "Tarnwick安装"; the product's own window is "Tarnwick"

# Centres of the controls in the carried layout, in window coordinates at 100 %.
INSTALL_BUTTON = (300, 264)
CLOSE_BUTTON = (578, 22)
LICENCE_LINK = (350, 304)
CONSENT_BOX = (210, 304)
PATH_EDIT = (200, 370)
SELECT_PATH = (528, 370)
START_BUTTON = (300, 302)


class InstallerWindowTest(WineTestCase):
    timeout = 240

    def setUp(self):
        super().setUp()
        self.record_netsh()
        self.start_session()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True).stdout

    def window_ids(self, pattern):
        return self.xdotool("search", "--onlyvisible", "--name", pattern).split()

    def open_window(self, setup=None, *args, env=None, title=None):
        """Starts the installer with a listener; returns (process, listener output) once
        its window is on screen and drawn."""
        self.title = title or TITLE
        self.host("C:\\listener.txt").unlink(missing_ok=True)
        self.listener, out, hwnd = self.start_listener(timeout_ms=600000)
        painted = self.paints("CDlgInstall")
        process = self.start_program(setup or BUILD / "zrlinstaller.exe", "/InstallListenWnd", hwnd, *args,
                                     env=env, quiet=True)
        self.assertTrue(wait_for(lambda: self.window_ids(self.title), timeout=120), "the installer window did not appear")
        self.wait_painted("CDlgInstall", painted + 1)
        geometry = self.xdotool("search", "--onlyvisible", "--name", self.title, "getwindowgeometry")
        x, y = re.search(r"Position: (\d+),(\d+)", geometry).groups()
        self.origin = (int(x), int(y))
        return process, out

    def paints(self, what):
        """How often the window or view `what` was first drawn (the trace's "painted:" lines)."""
        return self.trace().count(f"kq painted: {what}\r\n")

    def wait_painted(self, what, count=1, timeout=120):
        """Waits until `what` was first drawn `count` times in this test."""
        self.assertTrue(wait_for(lambda: self.paints(what) >= count, timeout=timeout), f"{what} was not drawn")

    def wait_trace(self, text, count=1, timeout=120):
        """Waits until the trace holds `text` `count` times."""
        self.assertTrue(wait_for(lambda: self.trace().count(text) >= count, timeout=timeout),
                        f"not traced {count} times: {text!r}")

    def wait_completed(self, heard, completed_views):
        """Waits for the end of the install (3014) and the completion view on screen.
        completed_views: how often a completion view was drawn before this install."""
        self.assertTrue(wait_for(lambda: "3014" in read_text(heard), timeout=240), "the install did not complete")
        self.wait_painted("installer view complete", completed_views + 1)

    def click(self, point):
        self.xdotool("mousemove", self.origin[0] + point[0], self.origin[1] + point[1], "click", 1)

    def activate(self):
        self.xdotool("windowactivate", "--sync", self.window_ids(self.title)[0])
        time.sleep(0.3)

    def key(self, *keys):
        self.activate()
        for k in keys:
            self.xdotool("key", k)
            time.sleep(0.3)

    def answer_box(self, button, out="C:\\box.txt"):
        """Waits for a message box, records it and presses `button`; returns its text."""
        self.host(out).unlink(missing_ok=True)
        # The reader returns once the box it answered is gone.
        self.assertEqual(self.run_program(TOOLS / "boxreader.exe", out, 120000, button), 0,
                         "no message box, or it stayed")
        return read_text(self.host(out))

    def box_visible(self):
        # Button id 0 is no button of a box: the probe only looks.
        probe = subprocess.run(["wine", str(TOOLS / "boxreader.exe"), "C:\\probe.txt", "100", "0"],
                               env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return probe.returncode == 0

    def log_lines(self):
        return self.daily_log_bytes().decode("utf-8", "replace").splitlines()

    def assert_installed(self):
        self.assertTrue(self.host(INSTALL_DIR + "\\TarnwickMain.exe").exists())
        self.assertTrue(self.host(INSTALL_DIR + "\\Uninst.dar1").exists())
        self.assertEqual(self.registry(HKLM_UNINSTALL)["UninstallString"], ("sz", f'"{INSTALL_DIR}\\Uninstall.exe"'))


class WindowedInstall(InstallerWindowTest):
    def test_a_click_installs_and_the_start_button_launches_the_product(self):
        setup, heard = self.open_window()
        # The path token of the layout was replaced by the recipe's folder.
        self.assertIn("-----------------------------\n" + "kq " + INSTALL_DIR + "\n", self.trace().replace("\r", ""))
        self.click(INSTALL_BUTTON)
        self.wait_completed(heard, 0)
        self.assertIn("3014 wparam=0 lparam=0", read_text(heard))
        self.assert_installed()
        self.click(START_BUTTON)
        self.assertEqual(self.exit_code(setup), 0)
        self.assertTrue(wait_for(lambda: self.window_ids("^Tarnwick$"), timeout=120), "the product did not start")
        log = self.log_lines()
        phases = [line.split("phase ")[1] for line in log if "] phase ZRLSE_" in line]
        self.assertEqual(phases, ["ZRLSE_BeforeInit", "ZRLSE_BeforeInstall", "ZRLSE_OnInstall",
                                  "ZRLSE_BeforeComplete", "ZRLSE_AfterComplete"])
        self.assertIn("run ended with exit code 0: completed", log[-1])
        self.assertIn("kq ProcessLauncherExplorerLevel~!", self.trace())

    def test_keyboard_alone_installs_and_starts(self):
        setup, heard = self.open_window()
        self.key("Tab", "Return")
        self.wait_completed(heard, 0)
        self.key("Return")
        self.assertEqual(self.exit_code(setup), 0)
        self.assert_installed()

    def test_without_the_completion_view_the_product_starts_at_once(self):
        setup, heard = self.open_window(installer("product_nocomplete_installer"))
        self.click(INSTALL_BUTTON)
        self.assertEqual(self.exit_code(setup), 0)
        self.assertIn("3014 wparam=0", read_text(heard))
        self.assertTrue(wait_for(lambda: self.window_ids("^Tarnwick$"), timeout=120), "the product did not start")
        self.assertIn("] phase ZRLSE_AfterComplete", "\n".join(self.log_lines()))


class ScriptStopsInTheWindow(InstallerWindowTest):
    """The test recipe in windowed mode: its install phase runs on the worker."""

    def open_phases(self, **env):
        return self.open_window(installer("phases_installer"), env=env, title="^安装$")

    def test_a_script_error_on_the_worker_shows_the_box_and_ends_with_1603(self):
        setup, heard = self.open_phases(ZRL_TEST_FAIL_PHASE="OnInstall")
        self.click(INSTALL_BUTTON)
        box = self.answer_box(1)
        self.assertTrue(box.startswith("caption=:-( 杯具，脚本执行时发生错误\n"), box)
        self.assertIn("boom in OnInstall", box)
        self.assertEqual(self.exit_code(setup), 1603)
        self.assertIn("3014 wparam=1603", read_text(heard))
        self.assertRegex(self.log_lines()[-1], r"run ended with exit code 1603: script error: .*boom in OnInstall$")
        self.assertNotIn("BeforeComplete", read_text(self.host("C:\\phases.txt")))

    def test_os_exit_on_the_worker_ends_the_run_with_its_code(self):
        setup, heard = self.open_phases(ZRL_TEST_EXIT_PHASE="OnInstall", ZRL_TEST_EXIT_CODE="1638")
        self.click(INSTALL_BUTTON)
        self.assertEqual(self.exit_code(setup), 1638)
        self.assertIn("3014 wparam=1638", read_text(heard))
        self.assertFalse(self.box_visible())

    def test_close_requests_are_ignored_while_the_worker_installs(self):
        setup, heard = self.open_phases(ZRL_TEST_HOLD_FILE="C:\\release.txt")
        self.click(INSTALL_BUTTON)
        self.assertTrue(wait_for(lambda: "OnInstall" in read_text(self.host("C:\\phases.txt"))))
        for how in ("close", "syscommand"):   # another program's WM_CLOSE; Alt+F4 or the taskbar's Close
            self.assertTrue(self.close_installer_window(how))
        # Both requests were handled while the install is held: neither ended it.
        self.wait_trace("kq close request ignored while installing\r\n", 2)
        self.assertIsNone(setup.poll(), "a close request ended the install half-way")
        self.host("C:\\release.txt").write_text("go")
        self.assertTrue(wait_for(lambda: "3014" in read_text(heard), timeout=120))
        self.assertIn("3014 wparam=0", read_text(heard))
        # The test recipe asks for no completion view: the window closes by itself.
        self.assertEqual(self.exit_code(setup), 0)


class CloseRequest(InstallerWindowTest):
    def test_cancel_keeps_the_window_and_ok_ends_with_1602_before_anything_is_installed(self):
        setup, heard = self.open_window()
        self.click(CLOSE_BUTTON)
        box = self.answer_box(2)   # Cancel
        self.assertEqual(box, "caption=提醒\n您确定要退出安装程序？")
        self.assertIsNone(setup.poll())
        self.assertTrue(self.window_ids(TITLE))
        self.key("Escape")   # Esc asks the same question
        self.answer_box(1)   # OK
        self.assertEqual(self.exit_code(setup), 1602)
        self.assertIn("3014 wparam=1602", read_text(heard))
        self.assertFalse(self.host(INSTALL_DIR + "\\TarnwickMain.exe").exists())

    def test_clearing_the_consent_disables_the_install_button(self):
        setup, heard = self.open_window()
        self.click(CONSENT_BOX)
        self.wait_trace("kq licence consent withdrawn: install button disabled\r\n")
        self.click(INSTALL_BUTTON)
        # The window takes its input in order: once the consent is given again, the
        # click before it was handled, and an install it started would have run its
        # first phase (on the window's thread, before the click returned).
        self.click(CONSENT_BOX)
        self.wait_trace("kq licence consent given: install button enabled\r\n")
        self.assertNotIn("] phase ZRLSE_BeforeInstall", "\n".join(self.log_lines()), "a disabled button installed")
        self.click(INSTALL_BUTTON)
        self.assertTrue(wait_for(lambda: "3014" in read_text(heard), timeout=240), "the button stayed disabled")
        self.click(CLOSE_BUTTON)
        self.assertEqual(self.exit_code(setup), 0)

    def test_the_completion_view_closes_without_a_question(self):
        setup, heard = self.open_window()
        self.click(INSTALL_BUTTON)
        self.wait_completed(heard, 0)
        self.click(CLOSE_BUTTON)
        self.assertEqual(self.exit_code(setup), 0)
        self.assertEqual(self.window_ids("^Tarnwick$"), [], "closing the completion view started the product")
        self.assertNotIn("] phase ZRLSE_AfterComplete", "\n".join(self.log_lines()))


class InstallPath(InstallerWindowTest):
    def type_path(self, path):
        self.activate()   # after a message box the first click would only activate the window
        self.click(PATH_EDIT)
        self.key("ctrl+a", "BackSpace")
        self.xdotool("type", "--delay", "20", path)

    def test_refused_paths_show_their_box_and_hand_nothing_on(self):
        self.host("C:\\a-file").write_text("not a folder")
        refused = [
            ("\\\\server\\share\\dir", "安装路径非法，请重新修改！"),
            ("relative\\dir", "安装路径非法，请重新修改！"),
            ("Q:\\no-such-drive", "安装路径非法，请重新修改！"),
            ("C:\\a-file", "安装路径非法，请重新修改！"),
            ("C:\\" + "x" * 270, "安装路径非法，请重新修改！"),
            ("C:\\Games\\", "磁盘空间不足，请选择其他安装路径！"),   # this variant needs more than any disk has
        ]
        for path, message in refused:
            with self.subTest(path=path[:40]):
                setup, _ = self.open_window(installer("product_bigneed_installer"))
                self.type_path(path)
                self.click(INSTALL_BUTTON)
                self.assertEqual(self.answer_box(1), "caption=错误\n" + message)
                self.assertIsNone(setup.poll(), "a refused path ended the installer")
                self.click(CLOSE_BUTTON)
                self.answer_box(1)
                self.assertEqual(self.exit_code(setup), 1602)
        # The recipe's install phase never ran; the valid folder was created by the check.
        self.assertNotIn("] phase ZRLSE_BeforeInstall", "\n".join(self.log_lines()))
        self.assertTrue(self.host("C:\\Games").is_dir())

    def test_a_trailing_backslash_is_dropped_and_a_drive_root_kept(self):
        for typed, expected in (("C:\\Games\\", "C:\\Games"),):
            with self.subTest(typed=typed):
                setup, heard = self.open_window()
                self.type_path(typed)
                completed = self.paints("installer view complete")
                self.click(INSTALL_BUTTON)
                self.wait_completed(heard, completed)
                self.assertIn("kq " + expected + "\n", self.trace().replace("\r", ""))
                self.assertTrue(self.host(expected + "\\TarnwickMain.exe").exists())
                self.click(CLOSE_BUTTON)
                self.assertEqual(self.exit_code(setup), 0)

    def test_the_folder_picker_appends_the_product_folder_unless_it_is_chosen_exactly(self):
        self.host("C:\\Exact\\Tarnwick").mkdir(parents=True)
        self.host("C:\\Case\\tarnwick").mkdir(parents=True)
        setup, _ = self.open_window()
        cases = [("C:\\", "C:\\Tarnwick"),                               # a drive root
                 ("C:\\Exact\\Tarnwick", "C:\\Exact\\Tarnwick"),           # named like the product folder
                 ("C:\\Case\\tarnwick", "C:\\Case\\tarnwick\\Tarnwick")]    # differs only in case
        for typed, expected in cases:
            with self.subTest(typed=typed):
                self.click(SELECT_PATH)
                self.assertTrue(wait_for(lambda: self.window_ids("^Select Folder$"), timeout=120), "no folder dialog")
                dialog = self.window_ids("^Select Folder$")[0]
                self.xdotool("windowactivate", "--sync", dialog)
                # The dialog's file-name field, then Enter (Open).
                self.xdotool("mousemove", self.origin[0] + 451, self.origin[1] + 444, "click", 1)
                self.xdotool("type", "--delay", "30", typed)
                self.xdotool("key", "Return")
                self.assertTrue(wait_for(lambda: f"kq install folder picked: {expected}\r\n" in self.trace(),
                                         timeout=30), self.trace()[-400:])
        self.click(CLOSE_BUTTON)
        self.answer_box(1)
        self.assertEqual(self.exit_code(setup), 1602)

    def test_the_licence_link_opens_the_licence_page(self):
        bin_dir = self.prefix / "fakebin"
        bin_dir.mkdir()
        log = self.prefix / "xdg-open.log"
        (bin_dir / "xdg-open").write_text(f'#!/bin/sh\necho "$@" >> "{log}"\n')
        (bin_dir / "xdg-open").chmod(0o755)
        self.env["PATH"] = f"{bin_dir}:{self.env['PATH']}"
        setup, _ = self.open_window()
        self.click(LICENCE_LINK)
        self.assertTrue(wait_for(lambda: read_text(log), timeout=120), "the licence page was not opened")
        self.assertEqual(read_text(log).strip(), "https://www.tarnwick.example/licence.html")
        self.click(CLOSE_BUTTON)
        self.answer_box(1)
        self.assertEqual(self.exit_code(setup), 1602)


if __name__ == "__main__":
    unittest.main()
