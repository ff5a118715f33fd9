"""scripts/check_layering.py on small made-up trees: which includes it reports
and which it lets through, resolved the way the compiler resolves them."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_layering.py"

# Files every made-up tree holds, one per library and one of the installer.
TREE = ["base/zrlbase/textconv.h", "jvpublic/jvbase/trace.h", "ui/dpi.h",
        "zrlsetup/utility/base/exitcodes.h", "zrlsetup/utility/zrlscriptengine/zrlscriptengine.h",
        "zrlsetup/zrlinstaller/runmodes.h"]


class CheckLayeringTest(unittest.TestCase):
    def run_check(self, including_file, include_line, repo_root_on_ui=False):
        """Writes the tree plus `including_file` holding `include_line` (line 3) and runs the check."""
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            for name in TREE:
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text("#pragma once\n")
            path = root / including_file
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(f"// test file\n#include <windows.h>\n{include_line}\n")
            roots = {"base": ["base"], "jvpublic": ["jvpublic", "base"], "ui": ["base"],
                     "zrlsetup/utility/base": ["zrlsetup/utility", "jvpublic", "base"],
                     "zrlsetup/utility/zrlscriptengine": ["zrlsetup/utility", "jvpublic", "base"]}
            if repo_root_on_ui:
                roots["ui"] = ["."] + roots["ui"]
            roots_file = root / "roots.txt"
            roots_file.write_text("".join(f"{lib}\t{';'.join(str(root / d) for d in dirs)}\n"
                                          for lib, dirs in roots.items()))
            result = subprocess.run([sys.executable, str(SCRIPT), "--source", str(root), "--roots", str(roots_file)],
                                    capture_output=True, text=True)
            return result.returncode, result.stdout

    def test_upward_and_sideways_includes_are_reported_with_file_and_line(self):
        cases = [  # including file, include line, what the report names
            ("ui/skinwindow.cpp", '#include "../zrlsetup/zrlinstaller/runmodes.h"', "zrlsetup/zrlinstaller/runmodes.h"),
            ("ui/skinwindow.cpp", '#include "../zrlsetup/utility/base/exitcodes.h"', "zrlsetup/utility/base/exitcodes.h"),
            ("base/zrlbase/textconv.cpp", '#include "../../jvpublic/jvbase/trace.h"', "jvpublic/jvbase/trace.h"),
            ("base/zrlbase/textconv.cpp", '#include "../../ui/dpi.h"', "ui/dpi.h"),
            ("jvpublic/jvbase/trace.cpp", '#include "../../ui/dpi.h"', "ui/dpi.h"),
            ("jvpublic/jvbase/http/client.cpp", '# include "../../../zrlsetup/zrlinstaller/runmodes.h"',
             "zrlsetup/zrlinstaller/runmodes.h"),
            ("zrlsetup/utility/zrlscriptengine/scriptfiles.cpp", '#include "../../zrlinstaller/runmodes.h"',
             "zrlsetup/zrlinstaller/runmodes.h"),
            ("zrlsetup/utility/base/tools.cpp", '#include "zrlscriptengine/zrlscriptengine.h"',
             "zrlsetup/utility/zrlscriptengine/zrlscriptengine.h"),
        ]
        for including_file, line, reached in cases:
            with self.subTest(file=including_file, line=line):
                code, out = self.run_check(including_file, line)
                self.assertEqual(code, 1, out)
                self.assertIn(f"{including_file}:3: ", out)
                self.assertIn(f"reaches {reached};", out)

    def test_an_include_root_that_reaches_the_installer_is_caught(self):
        # With the repository root among ui's roots the compiler finds these, so the check must.
        for line in ('#include "zrlsetup/zrlinstaller/runmodes.h"', "#include <zrlsetup/zrlinstaller/runmodes.h>"):
            with self.subTest(line=line):
                code, out = self.run_check("ui/control.cpp", line, repo_root_on_ui=True)
                self.assertEqual(code, 1, out)
                self.assertIn("ui/control.cpp:3: ", out)
                code, out = self.run_check("ui/control.cpp", line, repo_root_on_ui=False)
                self.assertEqual(code, 0, out)   # unresolved: the compiler itself refuses it

    def test_a_lower_library_reached_by_a_relative_path_is_reported(self):
        code, out = self.run_check("ui/control.cpp", '#include "../base/zrlbase/textconv.h"')
        self.assertEqual(code, 1, out)
        self.assertIn("ui/control.cpp:3: ", out)
        self.assertIn("by a relative path", out)

    def test_downward_and_sibling_includes_pass(self):
        cases = [
            ("ui/control.cpp", '#include "zrlbase/textconv.h"'),
            ("ui/control.cpp", '#include "dpi.h"'),
            ("jvpublic/jvbase/http/client.cpp", '#include "../trace.h"'),
            ("zrlsetup/utility/zrlscriptengine/scriptfiles.cpp", '#include "base/exitcodes.h"'),
            ("zrlsetup/utility/zrlscriptengine/payload/extractor.cpp", '#include "../zrlscriptengine.h"'),
            ("zrlsetup/zrlinstaller/windowedmode.cpp", '#include "../../ui/dpi.h"'),   # the top is not checked
            ("ui/control.cpp", '// #include "../zrlsetup/zrlinstaller/runmodes.h"'),
        ]
        for including_file, line in cases:
            with self.subTest(file=including_file, line=line):
                code, out = self.run_check(including_file, line)
                self.assertEqual(code, 0, out)
                self.assertIn("all downwards", out)


if __name__ == "__main__":
    unittest.main()
