"""scripts/apt-sources.sh on copies of apt source files: source entries are
added in both formats, exactly once, and a file that has them is left alone."""
import subprocess
import tempfile
import unittest
from pathlib import Path

LIBRARY = Path(__file__).resolve().parents[2] / "scripts" / "apt-sources.sh"

CLASSIC = """\
# deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_]/ bookworm main
deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_]/ bookworm main

deb http://deb.debian.org/debian bookworm main non-free-firmware
deb  [arch=amd64,i386]   http://deb.debian.org/debian-security bookworm-security main
#deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian bookworm-updates main
"""

CLASSIC_ENABLED = """\
# deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_]/ bookworm main
deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_]/ bookworm main

deb http://deb.debian.org/debian bookworm main non-free-firmware
deb-src http://deb.debian.org/debian bookworm main non-free-firmware
deb  [arch=amd64,i386]   http://deb.debian.org/debian-security bookworm-security main
deb-src [arch=amd64,i386] http://deb.debian.org/debian-security bookworm-security main
#deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian bookworm-updates main
"""

DEB822 = """\
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main

Types: deb deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
"""

DEB822_ENABLED = DEB822.replace("Types: deb\n", "Types: deb deb-src\n", 1)


def enable(path):
    """Runs enable_source_entries on `path`; True when it reports a change."""
    run = subprocess.run(["bash", "-c", f'source "{LIBRARY}" && enable_source_entries "$1"', "-", str(path)],
                         capture_output=True, text=True, env={"PATH": "/usr/bin:/bin"})
    if run.returncode not in (0, 1):
        raise AssertionError(run.stderr)
    return run.returncode == 0


class EnableSourceEntries(unittest.TestCase):
    def test_both_formats_are_enabled_once_and_then_left_alone(self):
        cases = [
            ("one-line list", "sources.list", CLASSIC, CLASSIC_ENABLED),
            ("deb822", "debian.sources", DEB822, DEB822_ENABLED),
            ("one-line list with entries", "sources.list", CLASSIC_ENABLED, CLASSIC_ENABLED),
            ("deb822 with entries", "debian.sources", DEB822_ENABLED, DEB822_ENABLED),
            ("comments only", "sources.list", "# deb http://deb.debian.org/debian bookworm main\n",
             "# deb http://deb.debian.org/debian bookworm main\n"),
        ]
        for label, name, before, after in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as folder:
                path = Path(folder) / name
                path.write_text(before)
                self.assertEqual(enable(path), before != after)
                self.assertEqual(path.read_text(), after)
                # A second run (setup-machine.sh run again) finds nothing to do.
                self.assertFalse(enable(path))
                self.assertEqual(path.read_text(), after)


if __name__ == "__main__":
    unittest.main()
