"""zrlpack as a product team uses it: the release folder's zrlpack makes a new
project, builds its installer (reproducibly, with the team's metadata and
signing command), and that installer installs and uninstalls under Wine. Bad
inputs end with one message and no output file."""
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from winetest import BUILD, WineTestCase, read_text

DIST = BUILD / "dist"
ZRLPACK = DIST / "zrlpack"
INSTALL_DIR = "C:\\Program Files (x86)\\Sample App"
HKLM_UNINSTALL = "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SampleApp"
PROGRAMS = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"


def zrlpack(*args, env=None):
    return subprocess.run([str(ZRLPACK), *map(str, args)], capture_output=True, text=True, env=env, timeout=300)


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def resource(exe, name):
    """One resource of a built executable, as 7-Zip reads it from the PE image."""
    return subprocess.run(["7zz", "e", "-tPE", "-so", str(exe), ".rsrc/" + name],
                          capture_output=True, check=True).stdout


def version_strings(exe):
    """The StringFileInfo values of the version resource, as 7-Zip renders it: {name: text}."""
    text = resource(exe, "version.txt").decode("utf-16-le")
    return dict(re.findall(r'VALUE "(\w+)",\s+"([^"]*)"', text))


def payload_names(exe, work):
    """The names in an installer's payload archive (its first two bytes put back)."""
    swapped = bytearray(resource(exe, "_7Z/APP.7Z"))
    swapped[0], swapped[1] = swapped[1], swapped[0]
    archive = Path(work) / "payload.7z"
    archive.write_bytes(swapped)
    listing = subprocess.run(["7zz", "l", "-slt", str(archive)], capture_output=True, text=True, check=True).stdout
    return [line[len("Path = "):] for line in listing.splitlines() if line.startswith("Path = ")][1:]


class Project(unittest.TestCase):
    """Building, without Wine."""

    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="zrlpack-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.project = self.work / "proj"
        self.assertEqual(zrlpack("init", self.project).returncode, 0)

    def build(self, *args, env=None):
        return zrlpack("build", self.project, *args, env=env)

    def test_init_writes_a_project_and_refuses_to_overwrite_one(self):
        for name in ("zrlpack.json", "recipe/global_var.lua", "recipe/instscript.lua", "recipe/uninstscript.lua",
                     "skin/Layout/Layout.xml", "payload/readme.txt", "icon.ico"):
            self.assertTrue((self.project / name).is_file(), name)
        (self.project / "recipe" / "instscript.lua").write_text("-- mine\n")
        again = zrlpack("init", self.project)
        self.assertNotEqual(again.returncode, 0)
        self.assertIn("zrlpack.json", again.stderr)
        self.assertEqual((self.project / "recipe" / "instscript.lua").read_text(), "-- mine\n")

    def test_each_command_has_its_help(self):
        for args, usage in ((["--help"], "usage: zrlpack <command>"), (["init", "--help"], "usage: zrlpack init DIR"),
                            (["build", "--help"], "usage: zrlpack build DIR")):
            with self.subTest(args=args):
                result = zrlpack(*args)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertIn(usage, result.stdout)
        bare = zrlpack()
        self.assertEqual(bare.returncode, 2)
        self.assertIn("no command given", bare.stderr)

    def test_two_builds_are_byte_identical(self):
        (self.work / "a").mkdir()
        (self.work / "b").mkdir()
        first, second = self.work / "a" / "setup.exe", self.work / "b" / "setup.exe"
        self.assertEqual(self.build("-o", first).returncode, 0)
        # Other file times and another folder do not change the bytes.
        os.utime(self.project / "payload" / "readme.txt", (1_000_000, 1_000_000))
        copy = self.work / "copy"
        shutil.copytree(self.project, copy)
        self.assertEqual(zrlpack("build", copy, "-o", second).returncode, 0)
        self.assertEqual(sha256(first), sha256(second))
        epoch = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
        third = self.work / "setup.exe"
        self.assertEqual(self.build("-o", third, env=epoch).returncode, 0)
        self.assertNotEqual(sha256(first), sha256(third))

    def test_options_win_over_the_project_file_and_reach_the_scripts(self):
        out = self.work / "setup.exe"
        result = self.build("-o", out, "--name", "Ledger 中文", "--version", "2.3.4.5", "--publisher", "Acme Ltd.")
        self.assertEqual(result.returncode, 0, result.stderr)
        strings = version_strings(out)
        self.assertEqual((strings["ProductName"], strings["FileVersion"], strings["CompanyName"]),
                         ("Ledger 中文", "2.3.4.5", "Acme Ltd."))
        config = resource(out, "LUA/GLOBAL_VAR.LUAC")
        for text in ("Ledger 中文", "2.3.4.5", "Acme Ltd."):
            self.assertIn(text.encode("utf-8"), config)
        # The generic uninstaller went into the payload with the same version.
        self.assertIn("Uninstall.exe", payload_names(out, self.work))

    def test_signing_runs_on_the_uninstaller_and_the_installer(self):
        log = self.work / "signed.txt"
        out = self.work / "setup.exe"
        command = f"python3 -c \"import sys; open(sys.argv[1], 'a').write(sys.argv[2] + '\\n')\" {log} {{file}}"
        result = self.build("-o", out, "--sign", command)
        self.assertEqual(result.returncode, 0, result.stderr)
        signed = log.read_text().split()
        self.assertEqual(len(signed), 2, signed)
        self.assertTrue(signed[0].endswith("Uninstall.exe"), signed)
        self.assertTrue(out.is_file())

    def test_a_real_signature_with_osslsigncode(self):
        if not shutil.which("osslsigncode") or not shutil.which("openssl"):
            self.skipTest("osslsigncode or openssl missing")
        key, cert = self.work / "key.pem", self.work / "cert.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=zrlpack test"], check=True, capture_output=True)
        out = self.work / "setup.exe"
        command = (f"osslsigncode sign -certs {cert} -key {key} -in {{file}} -out {{file}}.signed"
                   f" >/dev/null && mv {{file}}.signed {{file}}")
        result = self.build("-o", out, "--sign", command)
        self.assertEqual(result.returncode, 0, result.stderr)
        extracted = subprocess.run(["osslsigncode", "extract-signature", "-in", out, "-out", self.work / "sig.der"],
                                   capture_output=True, text=True)
        self.assertEqual(extracted.returncode, 0, extracted.stdout + extracted.stderr)

    def test_bad_inputs_end_with_one_message_and_no_output(self):
        def syntax_error(p):
            (p / "recipe" / "instscript.lua").write_text("function ZRLSE_BeforeInit()\n  local x = \nend\n")

        def not_an_icon(p):
            (p / "icon.ico").write_bytes(b"GIF89a not an icon")

        def refused_name(p):
            (p / "payload" / "aux.txt").write_text("a device name on Windows")

        def payload_link(p):
            os.symlink("/etc/hostname", p / "payload" / "link.txt")

        def missing_payload(p):
            shutil.rmtree(p / "payload")

        cases = [
            ("recipe syntax", syntax_error, [], "instscript.lua:3"),
            ("not an icon", not_an_icon, [], "icon.ico"),
            ("refused name", refused_name, [], "aux.txt"),
            ("link in payload", payload_link, [], "link.txt"),
            ("missing folder", missing_payload, [], "payload"),
            ("bad version", lambda p: None, ["--version", "1.x"], "1.x"),
            ("unwritable output", lambda p: None, ["-o", "/proc/zrlpack-no/setup.exe"], "setup.exe"),
            ("failing signer", lambda p: None, ["--sign", "false {file}"], "false"),
            ("unknown option", lambda p: None, ["--colour", "red"], "--colour"),
        ]
        for name, spoil, args, mention in cases:
            with self.subTest(name):
                project = self.work / name.replace(" ", "-")
                shutil.copytree(self.project, project)
                spoil(project)
                out = self.work / (name.replace(" ", "-") + ".exe")
                result = zrlpack("build", project, *(args if "-o" in args else ["-o", out, *args]))
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(mention, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertFalse(out.exists())
                self.assertEqual([f.name for f in self.work.iterdir() if f.name.endswith(".tmp")], [])


class InstallUnderWine(WineTestCase):
    """The template project, built as it is, installs and uninstalls; zrlpack.exe
    builds the same bytes on Windows as zrlpack on Linux."""
    timeout = 300

    def test_the_windows_zrlpack_writes_the_same_installer(self):
        work = Path(tempfile.mkdtemp(prefix="zrlpack-"))
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        project = work / "项目"
        self.assertEqual(zrlpack("init", project).returncode, 0)
        (work / "linux").mkdir()
        (work / "windows").mkdir()
        self.assertEqual(zrlpack("build", project, "-o", work / "linux" / "setup.exe").returncode, 0)
        code = self.run_program(DIST / "zrlpack.exe", "build", self.windows_path(project),
                                "-o", self.windows_path(work / "windows" / "setup.exe"))
        self.assertEqual(code, 0)
        self.assertEqual(sha256(work / "windows" / "setup.exe"), sha256(work / "linux" / "setup.exe"))

    def test_template_installs_and_uninstalls(self):
        work = Path(tempfile.mkdtemp(prefix="zrlpack-"))
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        project = work / "proj"
        self.assertEqual(zrlpack("init", project).returncode, 0)
        (project / "payload" / "docs").mkdir()
        (project / "payload" / "docs" / "说明.txt").write_text("manual", encoding="utf-8")
        setup = work / "SampleAppSetup.exe"
        result = zrlpack("build", project, "-o", setup)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.start_session()

        self.assertEqual(self.run_program(setup, "/InstallSlience", "true"), 0, self.trace())
        self.assertEqual(self.host(INSTALL_DIR + "\\readme.txt").read_bytes(),
                         (project / "payload" / "readme.txt").read_bytes())
        self.assertEqual(self.host(INSTALL_DIR + "\\docs\\说明.txt").read_text(encoding="utf-8"), "manual")
        for name in ("Uninstall.exe", "Uninst.dar0", "Uninst.dar1"):
            self.assertTrue(self.host(INSTALL_DIR + "\\" + name).is_file(), name)
        entry = self.registry(HKLM_UNINSTALL)
        uninstaller = '"' + INSTALL_DIR + '\\Uninstall.exe"'
        # The payload's files and the uninstaller zrlpack added to them.
        payload_size = sum(f.stat().st_size for f in (project / "payload").rglob("*") if f.is_file())
        payload_size += self.host(INSTALL_DIR + "\\Uninstall.exe").stat().st_size
        self.assertEqual(entry["DisplayName"], ("sz", "Sample App"))
        self.assertEqual(entry["DisplayVersion"], ("sz", "1.0.0.0"))
        self.assertEqual(entry["Publisher"], ("sz", "Sample Publisher"))
        self.assertEqual(entry["InstallLocation"], ("sz", INSTALL_DIR))
        self.assertEqual(entry["UninstallString"], ("sz", uninstaller))
        self.assertEqual(entry["QuietUninstallString"], ("sz", uninstaller + " /S"))
        self.assertEqual(entry["DisplayIcon"], ("sz", INSTALL_DIR + "\\Uninstall.exe"))
        self.assertEqual(entry["EstimatedSize"], ("dword", payload_size // 1024))
        self.assertTrue(self.host(PROGRAMS + "\\Sample App\\Sample App.lnk").is_file())

        self.assertEqual(self.run_program(INSTALL_DIR + "\\Uninstall.exe", "/S"), 0,
                         read_text(next(iter(sorted(self.temp_dir().glob("Uninstall_*.log"))), Path("/nonexistent"))))
        self.assertFalse(self.host(INSTALL_DIR).exists())
        self.assertEqual(self.registry(HKLM_UNINSTALL), {})
        self.assertFalse(self.host(PROGRAMS + "\\Sample App").exists())


if __name__ == "__main__":
    unittest.main()
