"""Runs Lua through the installer's script engine (tests/tools/luarun.exe) in
the test's Wine prefix and reads back what the script recorded with put()."""
import itertools
import subprocess

from winetest import TOOLS, WineTestCase, read_text

# Lua helpers every snippet can use (WAIT_HELPERS also stands alone, for child scripts):
# put(key, ...) records the values a call returned: "key=v1,v2" (no value: "key=");
# exists(path); wait_until(predicate [, what]) sleeps until predicate() holds and raises
# an error after ten minutes, so a broken test still ends and says what it waited for.
WAIT_HELPERS = r'''
local native_sleep = GLibTab["kernel32"]:Get("Sleep")
function exists(path)
  local f = io.open(path, "rb")
  if f then f:close() return true end
  return false
end
function wait_until(predicate, what)
  local deadline = os.time() + 600
  while not predicate() do
    if os.time() > deadline then error("waited in vain for " .. (what or "a condition")) end
    native_sleep(50)
  end
end
'''
PRELUDE = WAIT_HELPERS + r'''
local results = io.open(RESULTS, "wb")
function put(key, ...)
  local parts = {}
  for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  results:write(key, "=", table.concat(parts, ","), "\n")
  results:flush()
end
'''


class ScriptTestCase(WineTestCase):
    """A Wine test case that runs Lua snippets through the real engine."""

    _runs = itertools.count(1)

    def setUp(self):
        super().setUp()
        # Snippets start programs that may outlive them (through explorer, the shell):
        # the session's own processes must not hold the pipes a run's end is read from.
        self.start_session()

    def tool(self, name):
        """Copies a test tool into C:\\tools of the prefix; returns its C: path."""
        path = "C:\\tools\\" + name
        if not self.host(path).exists():
            self.install_file(TOOLS / name, path)
        return path

    def start_lua(self, code, *args, env=None):
        """Starts a script; returns the process (exit code through exitcode.exe)."""
        n = next(self._runs)
        script, results, exit_file = (f"C:\\zrl-script-{n}.lua", f"C:\\zrl-results-{n}.txt",
                                      f"C:\\zrl-exit-lua-{n}.txt")
        self.host(script).write_text(f"RESULTS = [[{results}]]\n" + PRELUDE + code, encoding="utf-8")
        # No pipes: programs the script starts (explorer.exe and what it opens) may outlive
        # it and would hold them; the exit code comes through exitcode.exe's file.
        process = subprocess.Popen(
            ["wine", str(TOOLS / "exitcode.exe"), exit_file, self.tool("luarun.exe"), script, *map(str, args)],
            env={**self.env, **(env or {})}, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        process.result_file = self.host(exit_file)
        process.results_file = self.host(results)
        return process

    def results(self, process):
        return self.read_results(process.results_file)

    @staticmethod
    def read_results(path):
        values = {}
        for line in read_text(path).splitlines():
            key, _, value = line.partition("=")
            values[key] = value
        return values

    def run_lua(self, code, *args, env=None, timeout=None):
        """Runs a script to its end; returns (exit code, {key: recorded text})."""
        process = self.start_lua(code, *args, env=env)
        code = self.exit_code(process, timeout)
        return code, self.results(process)

    def lua_ok(self, code, *args, **kwargs):
        """Runs a script that must end normally; returns its recorded values."""
        exit_code, values = self.run_lua(code, *args, **kwargs)
        self.assertEqual(exit_code, 0, self.trace())
        return values

    def run_lua_in(self, directory, code, runner=None):
        """Runs a script as the session's first program, in `directory` (a C: path):
        no Windows parent process shares its current directory. runner: the C: path
        of the luarun.exe to run (default: the build's). Returns the values."""
        n = next(self._runs)
        script, results = f"C:\\zrl-script-{n}.lua", f"C:\\zrl-results-{n}.txt"
        self.host(script).write_text(f"RESULTS = [[{results}]]\n" + PRELUDE + code, encoding="utf-8")
        program = runner if runner else str(TOOLS / "luarun.exe")
        # No pipes: a program the script starts (explorer.exe) may outlive it and would hold them.
        run = subprocess.run(["wine", program, script], env=self.env, cwd=self.host(directory),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=self.timeout)
        self.assertEqual(run.returncode, 0, self.trace())
        return self.read_results(self.host(results))

