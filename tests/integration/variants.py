"""Installers packed while a test runs, by the zrlpack of the build (with the arguments
cmake/installer.cmake gives it): a recipe folder copied and some of its configuration
globals replaced. Tests that run a statistics collector build the installer for the
ports their collector got from the system, so no two runs (nor the demo) share a port."""
import re
import shutil
import subprocess
from pathlib import Path

from winetest import BUILD, SOURCE

ZRLPACK = BUILD / "dist" / "zrlpack"
PROJECT = SOURCE / "resources"                   # name, version, publisher of the sample product
CARRIED_RECIPE = SOURCE / "resources" / "scripts"
CARRIED_SKIN = SOURCE / "resources" / "skin"
SAMPLE_PAYLOAD = BUILD / "payload"
REASON_PATH = "/feedback/api/v1/feedback/add"


def lua_literal(value):
    """A Python value as a Lua literal: None is nil."""
    if value is None:
        return "nil"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    return '"' + str(value).replace("\\", "\\\\").replace('"', '\\"') + '"'


def replace_globals(config, replacements):
    """config (global_var.lua's text) with each `name = ...` line of `replacements` rewritten."""
    for name, value in replacements.items():
        config, count = re.subn(rf"^{re.escape(name)} = [^\n]*$", lambda _: f"{name} = {lua_literal(value)}",
                                config, flags=re.M)
        if count != 1:
            raise ValueError(f"{name} is assigned {count} times in global_var.lua, not once")
    return config


def collector_globals(collector, reason_url=True):
    """The carried recipes' report addresses, all on a StatCollector's ports.
    reason_url False: no address for the uninstall reason (nil)."""
    return {
        "global_udp_install_uninstall_url": "127.0.0.1",
        "global_udp_un_install_port": collector.udp_port,
        "global_install_PostURL": collector.url("/api/InstallStat"),
        "global_Uninstall_PostURL": collector.url("/api/UnInstallStat"),
        "global_Uninstall_ReasonURL": collector.url(REASON_PATH) if reason_url else None,
    }


def build_installer(folder, name, replacements=None, recipe=CARRIED_RECIPE, skin=CARRIED_SKIN,
                    payload=SAMPLE_PAYLOAD, stat_host=None):
    """Packs <folder>/<name>.exe from `recipe` with its globals replaced; returns the path."""
    folder = Path(folder)
    recipe_copy = folder / (name + ".recipe")
    shutil.rmtree(recipe_copy, ignore_errors=True)
    shutil.copytree(recipe, recipe_copy)
    config = recipe_copy / "global_var.lua"
    config.write_text(replace_globals(config.read_text(encoding="utf-8"), replacements or {}), encoding="utf-8")
    output = folder / (name + ".exe")
    command = [ZRLPACK, "build", PROJECT, "-o", output, "--stub-dir", BUILD / "dist" / "stub",
               "--recipe", recipe_copy, "--skin", skin, "--payload", payload, "--icon", BUILD / "zrlinstaller.ico"]
    if stat_host:
        command += ["--stat-host", stat_host]
    run = subprocess.run([str(part) for part in command], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        raise RuntimeError(f"zrlpack could not build {name}.exe:\n{run.stdout}{run.stderr}")
    return output
