"""The installer window's three views as a person sees them (approved pictures
at 100, 150 and 200 %), and the progress view during installs that are quicker
and slower than the bar's timed steps: the bar against the payload bytes on
disk, read as a screen reader reads it, while the window keeps answering."""
import os
import re
import shutil
import subprocess
import time
import unittest
from collections import namedtuple
from pathlib import Path

from test_installerwindow import INSTALL_BUTTON, InstallerWindowTest
from winetest import BUILD, SOURCE, TOOLS, installer, read_text, wait_for

REFERENCES = SOURCE / "tests" / "fixtures" / "installerviews"
INSTALL_DIR = "C:\\Program Files (x86)\\Tarnwick"
PROBE_DIR = "C:\\probe"
# The parts of the progress view that move, at 100 %: the bar's track and its percent label.
BAR = (70, 380, 530, 396)
LABEL = (245, 406, 355, 425)
TIMED_STEP, TICK_S = 2, 0.3        # the bar's timed steps: +2 every 300 ms
# A bar that keeps to the bytes on disk may lead them by what the timed steps gave it
# before the first byte landed, and by this much more.
LEAD = 10

# One look at the bar: seconds since the click, payload bytes on disk just before and
# just after, the bar's value and the number its label shows (None when it shows none).
Sample = namedtuple("Sample", "t before after bar label")


def scaled(value, scale):
    return (value * scale + 50) // 100


def percent(part, whole):
    return part * 100 // whole


class InstallerViewsTest(InstallerWindowTest):
    timeout = 300

    def restart_session(self, dpi):
        """Sets the DPI Wine reads at wineserver start and starts the session again."""
        subprocess.run(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", str(dpi), "/f"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    # The probe: WM_NULL answer times throughout, the bar on request ---------------
    def start_probe(self):
        folder = self.host(PROBE_DIR)
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        self.asked = 0
        self.probe = self.start(TOOLS / "viewprobe.exe", "CDlgInstall", PROBE_DIR, 280000)
        self.assertTrue(wait_for(lambda: self.answers().startswith("watching\n"), timeout=120), "the probe did not start")

    def answers(self):
        return read_text(self.host(PROBE_DIR + "\\answers.txt"))

    def read_bar(self):
        """(value, number in the label) as a screen reader reads them now."""
        self.asked += 1
        self.host(PROBE_DIR + "\\ask.txt").write_text(str(self.asked))
        line = wait_for(lambda: re.search(r"^%d bar=(\S+) slowest=(\d+) name=(.*)$" % self.asked, self.answers(),
                                          re.M), timeout=120, interval=0.02)
        self.assertTrue(line, "the probe did not answer:\n" + self.answers())
        self.assertNotEqual(line.group(1), "-", "no progress bar among the window's accessible children")
        label = re.fullmatch(r"安装中\.\.\.  \((\d+)％\)", line.group(3))
        return int(line.group(1).rstrip("%")), int(label.group(1)) if label else None

    def assert_window_answered(self):
        """Once the window is gone: every WM_NULL answered, none slower than 1 s."""
        self.assertTrue(wait_for(lambda: "end " in self.answers(), timeout=120), "the probe did not end")
        end = re.search(r"^end slowest=(\d+) sent=(\d+) unanswered=(\d+)$", self.answers(), re.M)
        self.assertLess(int(end.group(1)), 1000, end.group(0))
        self.assertEqual(int(end.group(3)), 0, end.group(0))
        self.assertGreater(int(end.group(2)), 20, end.group(0))

    def close_completed(self, setup, scale=100):
        self.click((scaled(578, scale), scaled(22, scale)))   # the close button: no question in the completion view
        self.assertEqual(self.exit_code(setup), 0)


class Views(InstallerViewsTest):
    """Start, progress and completion view against approved pictures."""

    def shot(self, name, scale):
        """The window body (without the rounded corners' rows) of a screen shot."""
        self.xdotool("mousemove", 1, 1)   # no hot control
        time.sleep(0.5)
        full = self.prefix / ("full-%s.png" % name)
        subprocess.run(["import", "-window", "root", str(full)], env=self.env, check=True)
        inset = (8 * scale + 99) // 100 + 2
        width, height = scaled(600, scale), scaled(460, scale)
        body = self.prefix / ("%s.png" % name)
        subprocess.run(["convert", str(full), "-crop", "%dx%d+%d+%d" % (width, height - 2 * inset, self.origin[0],
                                                                        self.origin[1] + inset),
                        "+repage", "-depth", "8", "-strip", str(body)], check=True)
        return body, full, inset

    @staticmethod
    def blacked(image, rects, target):
        """image with rects (x0, y0, x1, y1, inclusive) painted black."""
        draw = [arg for r in rects for arg in ("-draw", "rectangle %d,%d %d,%d" % r)]
        subprocess.run(["convert", str(image), "-fill", "black", *draw, str(target)], check=True)
        return target

    def assert_matches(self, body, name, masked=()):
        reference = REFERENCES / (name + ".png")
        if os.environ.get("ZRL_UPDATE_REFERENCES") == "1":
            shutil.copy(body, reference)
        self.assertTrue(reference.exists(), "no approved picture %s" % reference.name)
        if masked:
            reference = self.blacked(reference, masked, self.prefix / ("ref-" + name + ".png"))
            body = self.blacked(body, masked, self.prefix / ("masked-" + name + ".png"))
        compared = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", str(reference), str(body), "null:"],
                                  capture_output=True, text=True)
        self.assertIn(compared.returncode, (0, 1), compared.stderr)
        differing = int(float(compared.stderr.split()[0]))
        width, height = subprocess.run(["identify", "-format", "%w %h", str(body)], capture_output=True, text=True,
                                       check=True).stdout.split()
        self.assertLess(differing, int(width) * int(height) // 200, "%d pixels differ from %s" % (differing, name))

    def pixel(self, image, x, y):
        out = subprocess.run(["convert", str(image), "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                             capture_output=True, text=True, check=True).stdout
        r, g, b = (int(v, 16) for v in re.search(r"#([0-9A-F]{2})([0-9A-F]{2})([0-9A-F]{2})\b", out).groups())
        return r, g, b

    def assert_fill_between(self, full, scale, low, high):
        """The bar's fill on screen covers at least low and at most high percent of its track."""
        track_left = self.origin[0] + scaled(BAR[0] + 3, scale)
        track_width = scaled(454, scale)
        y = self.origin[1] + scaled((BAR[1] + BAR[3]) // 2, scale)
        filled = lambda share: (lambda r, g, b: b > 200 and r < 190)(*self.pixel(full, track_left + int(track_width * share), y))
        for share in (0.01, (low - 3) / 100):
            if share > 0:
                self.assertTrue(filled(share), "the fill does not reach %d%% (the bar is at %d..%d)" % (share * 100, low, high))
        for share in ((high + 3) / 100, 0.99):
            if share < 1:
                self.assertFalse(filled(share), "the fill passes %d%% (the bar is at %d..%d)" % (share * 100, low, high))

    def test_views_match_the_approved_pictures_at_100_150_and_200_percent(self):
        for dpi, scale in ((96, 100), (144, 150), (192, 200)):
            with self.subTest(scale=scale):
                self.restart_session(dpi)
                setup, heard = self.open_window(installer("product_quick_installer"))
                geometry = self.xdotool("search", "--onlyvisible", "--name", "^Tarnwick.", "getwindowgeometry")
                self.assertIn("Geometry: %dx%d" % (scaled(600, scale), scaled(460, scale)), geometry)
                self.start_probe()

                body, _, _ = self.shot("start-%d" % scale, scale)
                self.assert_matches(body, "start-%d" % scale)

                progress_views = self.paints("installer view progress")
                completed = self.paints("installer view complete")
                self.click((scaled(INSTALL_BUTTON[0], scale), scaled(INSTALL_BUTTON[1], scale)))
                # The progress view is drawn and its bar has moved: the picture is taken at once,
                # while the recipe still waits before its extraction (2 s) or extracts.
                self.wait_painted("installer view progress", progress_views + 1)
                self.assertTrue(wait_for(lambda: self.read_bar()[0] > 0), "the bar did not move")
                low, _ = self.read_bar()
                body, full, inset = self.shot("progress-%d" % scale, scale)
                high, _ = self.read_bar()
                self.assertNotIn("3014", read_text(heard), "the install ended before the progress view was seen")
                self.assertTrue(0 < low <= high < 98, (low, high))
                self.assert_fill_between(full, scale, low, high)
                # Compared without the bar's track and its label (2 px around them): they move.
                masked = [(scaled(r[0], scale) - 2, scaled(r[1], scale) - inset - 2,
                           scaled(r[2], scale) + 1, scaled(r[3], scale) - inset + 1) for r in (BAR, LABEL)]
                self.assert_matches(body, "progress-%d" % scale, masked)

                self.wait_completed(heard, completed)
                body, _, _ = self.shot("complete-%d" % scale, scale)
                self.assert_matches(body, "complete-%d" % scale)
                self.close_completed(setup, scale)
                self.assert_window_answered()


class ProgressBar(InstallerViewsTest):
    """The bar against the payload bytes on disk, sampled from the install click to the end."""

    def payload_sizes(self, name):
        root = BUILD / "tests" / "integration" / (name + "-payload")
        return {p.relative_to(root).as_posix(): p.stat().st_size for p in root.rglob("*") if p.is_file()}

    def bytes_on_disk(self, sizes):
        """The payload's bytes in the install folder (a file being written counts what it holds)."""
        root = self.host(INSTALL_DIR)
        found = 0
        for folder, _, files in os.walk(root):
            prefix = Path(folder).relative_to(root).as_posix()
            for name in files:
                size = sizes.get(name if prefix == "." else prefix + "/" + name)
                if size is not None:
                    try:
                        found += min(size, os.stat(os.path.join(folder, name)).st_size)
                    except FileNotFoundError:
                        pass
        return found

    def watch_install(self, name):
        """Installs with the payload of `name`; returns (samples, payload bytes)."""
        sizes = self.payload_sizes(name)
        total = sum(sizes.values())
        setup, heard = self.open_window(installer(name))
        self.start_probe()
        samples = []
        start = time.monotonic()
        self.click(INSTALL_BUTTON)
        while "3014" not in read_text(heard):
            self.assertLess(time.monotonic() - start, 480, "the install did not end")
            before = self.bytes_on_disk(sizes)
            # The bar's value now, then a look once it differs: it changed at a tick after
            # the count, so it reflects at least the bytes counted (however late the tick).
            seen = self.read_bar()[0]
            changed = wait_for(lambda: self.read_bar()[0] != seen or "3014" in read_text(heard), interval=0.02)
            if "3014" in read_text(heard):
                break
            if not changed:
                continue
            bar, label = self.read_bar()
            t = time.monotonic() - start
            samples.append(Sample(t, before, self.bytes_on_disk(sizes), bar, label))
        self.assertEqual(self.read_bar(), (100, 100), "the bar is not full at the end")
        self.close_completed(setup)
        self.assert_window_answered()
        self.assertEqual(self.bytes_on_disk(sizes), total)
        return samples, total

    @staticmethod
    def timeline(samples, total):
        return "\n".join("%5.1f s  on disk %3d..%3d %%  bar %3d  label %s" % (s.t, percent(s.before, total),
                                                                       percent(s.after, total), s.bar, s.label)
                         for s in samples)

    def assert_bar_keeps_up_with_the_bytes(self, samples, total):
        shown = self.timeline(samples, total)
        self.assertGreater(len(samples), 5, shown)
        for previous, sample in zip(samples, samples[1:]):
            self.assertGreaterEqual(sample.bar, previous.bar, "the bar went back at %.1f s:\n%s" % (sample.t, shown))
        for s in samples:
            # The label shows the bar's value, from the first moment to the full bar.
            self.assertEqual(s.label, s.bar, "at %.1f s:\n%s" % (s.t, shown))
            # Never behind the bytes already written, never full while bytes are missing.
            self.assertGreaterEqual(s.bar, min(percent(s.before, total), 98), "behind at %.1f s:\n%s" % (s.t, shown))
            if s.after < total:
                self.assertLess(s.bar, 100, "full at %.1f s:\n%s" % (s.t, shown))

    def assert_bar_is_never_far_ahead_of_the_bytes(self, samples, total):
        """Once the payload lands, the bar gets no further ahead of it than the timed
        steps had got before its first byte, and a little more."""
        lead = max((s.bar for s in samples if s.before == 0), default=0) + LEAD
        for s in samples:
            self.assertLessEqual(s.bar, percent(s.after, total) + lead,
                                 "ahead at %.1f s:\n%s" % (s.t, self.timeline(samples, total)))

    def test_a_quick_install_the_bar_keeps_to_the_bytes(self):
        samples, total = self.watch_install("product_quick_installer")
        self.assert_bar_keeps_up_with_the_bytes(samples, total)
        self.assert_bar_is_never_far_ahead_of_the_bytes(samples, total)
        # Only a run whose extraction outran the timed steps shows that the bytes alone kept
        # the bar up; on a machine too loaded for that, this run cannot show it either way.
        outran = [s for s in samples if min(percent(s.before, total), 98) > TIMED_STEP * (s.t / TICK_S + 1)]
        if not outran:
            self.skipTest("the extraction never got ahead of the timed steps on this run:\n"
                          + self.timeline(samples, total))

    slow_run = None   # one slow install serves both tests below when they run together

    def watch_slow_install(self):
        if ProgressBar.slow_run is None:
            ProgressBar.slow_run = self.watch_install("product_slow_installer")
        return ProgressBar.slow_run

    def test_a_slow_install_the_bar_keeps_up_and_the_window_answers(self):
        self.assert_bar_keeps_up_with_the_bytes(*self.watch_slow_install())

    # The timed steps may run only a little ahead of the bytes once the extraction runs:
    # a longer extraction must not show 98 while much of the payload is still to come.
    def test_a_slow_install_the_bar_is_never_far_ahead_of_the_bytes(self):
        self.assert_bar_is_never_far_ahead_of_the_bytes(*self.watch_slow_install())


if __name__ == "__main__":
    unittest.main()
