"""The uninstaller window, driven as a person would: the sample product is
installed silently, then the Uninstall.exe in its install folder is started and
clicked through under Xvfb (confirmation, removal, reason, done), while a
loopback collector on this test's own ports records the uninstall report and
the reason. Also: cancelling at the confirmation, close requests in each view,
the uninstaller's skin package, and the views against approved pictures."""
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import zipfile
from pathlib import Path

from test_installerviews import InstallerViewsTest
from variants import REASON_PATH, build_installer, collector_globals
from winetest import BUILD, SOURCE, TOOLS, read_text, wait_for

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from statcollector import StatCollector  # noqa: E402

INSTALL_DIR = "C:\\Program Files (x86)\\Tarnwick"
UNINSTALLER = INSTALL_DIR + "\\Uninstall.exe"
USER_DATA = "C:\\users\\%s\\AppData\\Local\\Tarnwick" % os.environ.get("USER", "root")
HKLM_UNINSTALL = "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tarnwick"
TITLE = "^Tarnwick卸载$"
REFERENCES = SOURCE / "tests" / "fixtures" / "uninstallerviews"

# Centres of the controls in the uninstaller's layout, in window coordinates at 100 %.
CLOSE_BUTTON = (578, 22)
CLEAR_USER_DATA = (245, 264)
CANCEL_BUTTON = (220, 328)
UNINSTALL_BUTTON = (380, 328)
REASONS = {1: (100, 128), 2: (360, 128), 3: (100, 156), 4: (360, 156), 5: (100, 184), 6: (360, 184)}
SUGGEST_FIELD = (340, 238)
CONTACT_FIELD = (340, 306)
SKIP_BUTTON = (220, 382)
SUBMIT_BUTTON = (380, 382)
DONE_BUTTON = (300, 320)
# The progress view's moving parts (x0, y0, x1, y1): the bar's track and its percent label.
BAR = (70, 383, 530, 399)
LABEL = (200, 409, 400, 428)


def scaled(value, scale):
    return (value * scale + 50) // 100


class UninstallerWindowTest(InstallerViewsTest):
    """A fresh prefix with the sample product installed silently, the collector listening
    (on ports the system chose; the installer is packed for them)."""

    timeout = 300
    dpi = None
    reason_url = True   # False: the recipe has no address for the reason

    def setUp(self):
        super().setUp()
        if self.dpi:
            self.restart_session(self.dpi)
        self.stats = self.enterContext(StatCollector())
        setup = build_installer(self.prefix, "product_uninstallwindow_installer",
                                collector_globals(self.stats, reason_url=self.reason_url))
        self.assertEqual(self.run_program(setup, "/InstallSlience", "true"), 0)
        self.assertTrue(self.host(INSTALL_DIR + "\\TarnwickMain.exe").exists())
        self.assertTrue(self.stats.wait(1, channel="http"), "the install was not reported")
        self.scale = self.dpi * 100 // 96 if self.dpi else 100

    def open_uninstaller(self, hold_removal=False):
        """Starts Uninstall.exe from the install folder, as a person would; waits until its
        window is drawn. hold_removal: the removal waits in its netsh call until release_removal()."""
        self.title = TITLE
        painted = self.paints("CDlgUninstall")
        env = {"ZRL_TEST_NETSH_HOLD": "C:\\netsh-release.txt"} if hold_removal else None
        process = self.start_program(UNINSTALLER, env=env, quiet=True)
        self.assertTrue(wait_for(lambda: self.window_ids(TITLE), timeout=120), "the uninstaller window did not appear")
        self.assertTrue(self.wait_view("confirmation"))
        self.wait_painted("CDlgUninstall", painted + 1)
        geometry = self.xdotool("search", "--onlyvisible", "--name", TITLE, "getwindowgeometry")
        self.assertIn("Geometry: %dx%d" % (scaled(600, self.scale), scaled(460, self.scale)), geometry)
        x, y = re.search(r"Position: (\d+),(\d+)", geometry).groups()
        self.origin = (int(x), int(y))
        return process

    def wait_removal_held(self):
        """Waits until the held removal is in its netsh call (it removes the firewall rule)."""
        self.assertTrue(wait_for(lambda: "delete rule" in read_text(self.host("C:\\netsh.log")).split("add rule")[-1]),
                        "the removal did not reach netsh")

    def release_removal(self):
        self.host("C:\\netsh-release.txt").write_text("go")

    def at(self, point):
        self.click((scaled(point[0], self.scale), scaled(point[1], self.scale)))
        time.sleep(0.3)

    def views(self):
        return re.findall(r"^kq uninstaller view: (.+?)\r?$", self.trace(), re.M)

    def wait_view(self, name, count=1, timeout=120):
        return wait_for(lambda: self.views().count(name) >= count, timeout=timeout)

    def wait_view_drawn(self, name, count=1):
        """Waits until the view `name` was selected and then drawn (`count` times in this test)."""
        self.assertTrue(self.wait_view(name, count), "the %s view did not come: %s" % (name, self.views()))
        self.wait_painted("uninstaller view " + name, count)

    def type_text(self, *parts):
        """Types text; "\n" in parts is the Return key."""
        for part in parts:
            if part == "\n":
                self.xdotool("key", "Return")
            else:
                self.xdotool("type", "--delay", "30", part)

    def post_close(self, how):
        """Another program's close request (WM_CLOSE) or Alt+F4's (SC_CLOSE) to the uninstaller window."""
        run = subprocess.run(["wine", str(TOOLS / "postclose.exe"), "CDlgUninstall", how], env=self.env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 0, "no uninstaller window to close")

    def log_lines(self):
        self.assertTrue(self.daily_logs("Uninstall_"), "no uninstall log")
        return self.daily_log_bytes("Uninstall_").decode("utf-8", "replace").splitlines()

    def phases(self):
        return [line.split("] phase ")[1] for line in self.log_lines() if "] phase ZRLSE_" in line]

    def reasons(self):
        return [json.loads(r["json"]["text"]) for r in self.stats.records
                if r["channel"] == "http" and r["path"] == REASON_PATH]

    def uninstall_reports(self):
        return [r["json"] for r in self.stats.records if r.get("path") == "/api/UnInstallStat"]

    def assert_removed(self):
        self.assertFalse(self.host(INSTALL_DIR).exists(), "the install folder is still there")
        self.assertEqual(self.registry(HKLM_UNINSTALL), {}, "the uninstall entry is still there")
        self.assertEqual([(r["type"], r["kind"]) for r in self.uninstall_reports()], [("install", 2)])

    def assert_installed(self):
        self.assertTrue(self.host(INSTALL_DIR + "\\TarnwickMain.exe").exists())
        self.assertTrue(self.host(UNINSTALLER).exists())
        self.assertEqual(self.registry(HKLM_UNINSTALL)["InstallLocation"], ("sz", INSTALL_DIR))

    def make_user_data(self):
        data = self.host(USER_DATA + "\\profile\\settings.ini")
        data.parent.mkdir(parents=True)
        data.write_text("[user]\nname=someone\n")
        return self.host(USER_DATA)


class Uninstall(UninstallerWindowTest):
    def test_a_reason_and_the_users_data_removal_go_through_to_the_done_view(self):
        user_data = self.make_user_data()
        uninstaller = self.open_uninstaller()
        self.at(CLEAR_USER_DATA)
        self.at(UNINSTALL_BUTTON)
        self.assertTrue(self.wait_view("reason"), "the reason view did not come: %s" % self.views())
        # The removal is done before the reason is asked.
        self.assertFalse(self.host(INSTALL_DIR + "\\TarnwickMain.exe").exists())
        self.assertFalse(user_data.exists(), "the user's data were kept")
        self.assertEqual(self.reasons(), [])

        self.at(REASONS[1])
        self.at(REASONS[3])
        self.at(REASONS[4])
        self.at(REASONS[4])   # chosen, then cleared
        self.at(SUGGEST_FIELD)
        self.type_text("works well ", "\n", "  thanks")
        self.at(CONTACT_FIELD)
        self.type_text("QQ 12345/r/n", "\n", "mail: a@b.example /r/n")
        self.at(SUBMIT_BUTTON)
        self.wait_view_drawn("done")
        self.at(DONE_BUTTON)
        self.assertEqual(self.exit_code(uninstaller), 0)

        # Blanks, line breaks and "/r/n" are gone from both texts (the recipe's rule).
        self.assertEqual(self.reasons(), [{"come_from": 32772, "content_ids": "1,3", "uninstsuggest": "workswellthanks",
                                           "contact": "QQ12345mail:a@b.example"}])
        self.assert_removed()
        self.assertEqual(self.views(), ["confirmation", "progress (removal)", "reason", "progress (finish)", "done"])
        self.assertEqual(self.phases(), ["ZRLSE_OnUninstall (user data deleted)", 'ZRLSE_FeedBack (reasons "1,3")',
                                         "ZRLSE_AfterUnintall"])
        self.assertIn("run ended with exit code 0: completed", "\n".join(self.log_lines()))

    def test_close_requests_wait_for_the_phases_skip_the_reason_and_end_the_done_view(self):
        user_data = self.make_user_data()
        uninstaller = self.open_uninstaller(hold_removal=True)
        self.at(UNINSTALL_BUTTON)   # the user's data are not asked for
        self.assertTrue(self.wait_view("progress (removal)"))
        self.wait_removal_held()
        self.post_close("close")
        self.wait_trace("kq close request ignored while uninstalling\r\n")
        self.release_removal()
        self.wait_view_drawn("reason")
        self.at(REASONS[2])
        self.key("Escape")          # closing the reason view skips it: nothing is sent
        self.assertTrue(self.wait_view("progress (finish)"))
        self.post_close("syscommand")   # the finish takes seconds (6 s for the reports to go)
        self.wait_view_drawn("done")
        self.assertEqual(self.trace().count("kq close request ignored while uninstalling"), 2)
        self.assertIsNone(uninstaller.poll())
        self.at(CLOSE_BUTTON)
        self.assertEqual(self.exit_code(uninstaller), 0)

        self.assertEqual(self.reasons(), [])
        self.assertTrue((user_data / "profile" / "settings.ini").exists(), "the user's data were deleted")
        self.assert_removed()
        self.assertEqual(self.phases(), ["ZRLSE_OnUninstall (user data kept)", "ZRLSE_AfterUnintall"])

    def test_cancelling_at_the_confirmation_removes_nothing_and_ends_with_1602(self):
        for run, how in enumerate(("cancel button", "close button", "Esc", "another program's WM_CLOSE"), 1):
            with self.subTest(how=how):
                uninstaller = self.open_uninstaller()
                self.at(CLEAR_USER_DATA)
                if how == "cancel button":
                    self.at(CANCEL_BUTTON)
                elif how == "close button":
                    self.at(CLOSE_BUTTON)
                elif how == "Esc":
                    self.key("Escape")
                else:
                    self.post_close("close")
                self.assertEqual(self.exit_code(uninstaller), 1602)
                self.assert_installed()
                ended = "\n".join(self.log_lines()).count("run ended with exit code 1602: the uninstall was cancelled")
                self.assertEqual(ended, run)
        self.assertEqual(self.phases(), [])
        self.assertEqual(self.uninstall_reports(), [])


class FilesInUse(UninstallerWindowTest):
    def test_a_file_left_for_the_next_restart_ends_with_3010_and_says_so(self):
        # Mapped as a loaded DLL is: it cannot be deleted, so the recipe moves it aside for the restart.
        held = INSTALL_DIR + "\\shellaid.dll"
        holder = self.start(TOOLS / "holdfile.exe", held, "C:\\hold.txt", "C:\\release.txt", "loaded")
        self.assertTrue(wait_for(lambda: "held" in read_text(self.host("C:\\hold.txt"))), "the file is not held")
        uninstaller = self.open_uninstaller()
        self.at(UNINSTALL_BUTTON)
        self.assertTrue(self.wait_view("reason"))
        self.at(SKIP_BUTTON)
        self.wait_view_drawn("done (restart needed)")
        self.at(DONE_BUTTON)
        self.assertEqual(self.exit_code(uninstaller), 3010)
        self.assertFalse(self.host(held).exists(), "the held file was not moved aside")
        self.assertRegex("\n".join(self.log_lines()), r"run ended with exit code 3010: completed; .*\\JsZ")
        self.host("C:\\release.txt").write_text("go")
        holder.communicate(timeout=30)


class ScriptStopsInAPhase(UninstallerWindowTest):
    reason_url = False   # sending a reason raises a script error in ZRLSE_FeedBack

    def test_a_script_error_on_the_worker_shows_the_box_and_ends_with_1603(self):
        uninstaller = self.open_uninstaller()
        self.at(UNINSTALL_BUTTON)
        self.assertTrue(self.wait_view("reason"))
        self.at(REASONS[5])
        self.at(SUBMIT_BUTTON)
        box = self.answer_box(1)
        self.assertTrue(box.startswith("caption=:-( 杯具，脚本执行时发生错误\n"), box)
        self.assertIn("global_Uninstall_ReasonURL", box)
        self.assertEqual(self.exit_code(uninstaller), 1603)
        # The phase after the one that stopped never ran; the window closed without the done view.
        self.assertEqual(self.phases(), ["ZRLSE_OnUninstall (user data kept)", 'ZRLSE_FeedBack (reasons "5")'])
        self.assertNotIn("done", self.views())
        self.assertRegex("\n".join(self.log_lines()), r"run ended with exit code 1603: script error: .*global_Uninstall_ReasonURL")


class SkinPackage(unittest.TestCase):
    def test_the_uninstaller_carries_its_layout_over_the_installers_images(self):
        package = BUILD / "zrlsetup" / "zrluninstaller" / "zrluninstall_generic.res" / "skin.zip"
        with zipfile.ZipFile(package) as archive:
            names = set(archive.namelist())
            layout = archive.read("Layout/Layout.xml")
            shared = archive.read("Image/ProgressFore.svg")
        self.assertEqual(layout, (SOURCE / "resources" / "uninstall-skin" / "Layout" / "Layout.xml").read_bytes())
        self.assertEqual(shared, (SOURCE / "resources" / "skin" / "Image" / "ProgressFore.svg").read_bytes())
        self.assertTrue({"font.xml", "Image/CheckLicence.svg", "Image/BtnInstall.svg", "Image/BkUninstall@200.png",
                         "Image/BkMemo.svg"} <= names, sorted(names))
        # The installer's own backgrounds and path field stay out.
        self.assertEqual([n for n in names if re.match(r"Image/(BkView|InstallBk|BkPath|BtnSelectPath)", n)], [])
        # It is the package the executable carries.
        carried = subprocess.run(["7zz", "e", "-tPE", "-so", str(BUILD / "dist" / "stub" / "Uninstall.exe"),
                                  ".rsrc/ZIP/249"], capture_output=True, check=True).stdout
        self.assertEqual(carried, package.read_bytes())


class Views(UninstallerWindowTest):
    """Each view against its approved picture (the window body without the rounded corners' rows)."""

    def shot(self, name):
        self.xdotool("mousemove", 1, 1)   # no hot control
        time.sleep(0.5)
        full = self.prefix / ("full-%s.png" % name)
        subprocess.run(["import", "-window", "root", str(full)], env=self.env, check=True)
        inset = (8 * self.scale + 99) // 100 + 2
        width, height = scaled(600, self.scale), scaled(460, self.scale)
        body = self.prefix / ("%s.png" % name)
        subprocess.run(["convert", str(full), "-crop", "%dx%d+%d+%d" % (width, height - 2 * inset, self.origin[0],
                                                                        self.origin[1] + inset),
                        "+repage", "-depth", "8", "-strip", str(body)], check=True)
        return body, inset

    def assert_matches(self, name, masked=()):
        body, inset = self.shot(name)
        reference = REFERENCES / (name + ".png")
        if os.environ.get("ZRL_UPDATE_REFERENCES") == "1":
            REFERENCES.mkdir(parents=True, exist_ok=True)
            shutil.copy(body, reference)
        self.assertTrue(reference.exists(), "no approved picture %s" % reference.name)
        rects = [(scaled(r[0], self.scale) - 2, scaled(r[1], self.scale) - inset - 2,
                  scaled(r[2], self.scale) + 1, scaled(r[3], self.scale) - inset + 1) for r in masked]
        draw = [arg for r in rects for arg in ("-fill", "black", "-draw", "rectangle %d,%d %d,%d" % r)]
        pair = []
        for image in (reference, body):
            target = self.prefix / ("cmp-%d-%s.png" % (len(pair), name))
            subprocess.run(["convert", str(image), *draw, str(target)], check=True)
            pair.append(target)
        compared = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", str(pair[0]), str(pair[1]), "null:"],
                                  capture_output=True, text=True)
        self.assertIn(compared.returncode, (0, 1), compared.stderr)
        differing = int(float(compared.stderr.split()[0]))
        self.assertLess(differing, scaled(600, self.scale) * scaled(460, self.scale) // 200,
                        "%d pixels differ from %s" % (differing, name))

    def run_through_the_views(self):
        uninstaller = self.open_uninstaller(hold_removal=True)
        suffix = "-%d" % self.scale
        self.assert_matches("confirm" + suffix)
        self.at(UNINSTALL_BUTTON)
        self.wait_view_drawn("progress (removal)")
        self.wait_removal_held()
        self.assert_matches("progress" + suffix, masked=(BAR, LABEL))
        self.release_removal()
        self.wait_view_drawn("reason")
        self.assert_matches("reason" + suffix)
        self.at(SKIP_BUTTON)
        self.wait_view_drawn("done")
        self.assert_matches("done" + suffix)
        # Keys go where the pointer is (no window manager): back over the window, then
        # Enter, which the done button takes (it has the focus).
        self.xdotool("mousemove", self.origin[0] + scaled(300, self.scale), self.origin[1] + scaled(440, self.scale))
        self.key("Return")
        self.assertEqual(self.exit_code(uninstaller), 0)


class ViewsAt100(Views):
    def test_views_match_the_approved_pictures(self):
        self.run_through_the_views()


class ViewsAt200(Views):
    dpi = 192

    def test_views_match_the_approved_pictures(self):
        self.run_through_the_views()


if __name__ == "__main__":
    unittest.main()
