-- The install recipe: the phases the installer calls in order (BeforeInit,
-- BeforeInstall, OnInstall, BeforeComplete, AfterComplete).

-- Exit codes deployment tools read as they read an MSI's.
local EXIT_FATAL = 1603

-- Logs why, then ends the run with that code.
local function end_install(code, why)
  Lua_Logout(string.format("install ends with %d: %s", code, why))
  os.exit(code)
end

-- The Start-menu folder of the product's shortcuts.
local function start_menu_folder()
  return string.format("%%COMMPROGRAMS%%\\%s", global_product_name)
end

-- The folder a silent run names with /path:<folder> (or -path:, -path=); nil without one.
local function path_switch()
  for _, arg in ipairs(Lua_GetCommandLineArgv() or {}) do
    local head = string.lower(string.sub(arg, 1, 6))
    if head == "/path:" or head == "-path:" or head == "-path=" then return string.sub(arg, 7) end
  end
end

function ZRLSE_BeforeInit()
  -- A reinstall goes where the last install went.
  global_install_path = Lua_RegQuery("HKLM", global_uninst_sub_key, "InstallLocation")
  if not global_install_path then
    global_install_path = Lua_ExpandEnv("%ProgramFiles%\\") .. global_install_basepath
  end
  global_install_path = path_switch() or global_install_path
  if not global_need_disk_space then global_need_disk_space = global_payload_size or 0 end
end

function ZRLSE_BeforeInstall()
  -- The folder chosen in the window, or the default of a silent run.
  global_install_path = InstallPath
  Lua_CreateDirectory(global_install_path)
end

local function write_uninstall_entry(dir)
  local key = global_uninst_sub_key
  local uninstaller = '"' .. dir .. '\\Uninstall.exe"'
  local values = {
    {"DisplayName", "REG_SZ", global_product_name},
    {"DisplayVersion", "REG_SZ", global_version},
    {"Publisher", "REG_SZ", global_company_name},
    {"DisplayIcon", "REG_SZ", dir .. "\\Uninstall.exe"},
    {"InstallLocation", "REG_SZ", dir},
    {"UninstallString", "REG_SZ", uninstaller},
    {"QuietUninstallString", "REG_SZ", uninstaller .. " /S"},
    {"EstimatedSize", "REG_DWORD", math.floor((global_payload_size or 0) / 1024)},
    {"InstallDate", "REG_SZ", os.date("%Y%m%d")},
    {"NoModify", "REG_DWORD", 1},
    {"NoRepair", "REG_DWORD", 1},
  }
  for _, v in ipairs(values) do
    if not Lua_RegAdd("HKLM", key, v[1], v[2], v[3], true) then
      end_install(EXIT_FATAL, "the uninstall entry could not be written: " .. v[1])
    end
  end
end

-- Where files in use go until the next restart: the temporary folder, or a new
-- private folder beside the install folder when that is on another drive (a
-- file in use can be renamed on its drive, never copied to another one).
local function new_aside_dir(dir)
  local temp = Lua_ExpandEnv("%TMP%")
  if string.lower(string.sub(temp, 1, 1)) == string.lower(string.sub(dir, 1, 1)) then return temp, false end
  local base = (string.match(dir, "^(%a:\\.+)\\[^\\]*$") or string.sub(dir, 1, 2)) .. "\\del_reboot"
  local candidate = base
  for _ = 1, 8 do
    if Lua_CreateDirectory(candidate, true) then return candidate, true end
    candidate = Lua_PathYetAnotherMakeUniqueName(base)
    if candidate == nil then break end
  end
  return temp, false
end

local aside_dir, aside_dir_is_ours

-- A payload file that cannot be replaced (a running program holds it) is
-- renamed aside, deleted at the next restart, and written anew; the run then
-- ends with 3010. Any other failure (5 access denied and 32 sharing violation
-- are what a file in use gives) stops the extraction with the file in place.
local function on_create_failed(path, code)
  Lua_Logout(string.format("%s could not be created: %d", path, code))
  if code ~= 5 and code ~= 32 then return 2 end
  if not aside_dir then aside_dir, aside_dir_is_ours = new_aside_dir(global_install_path) end
  local aside = Lua_GetTempFileName(aside_dir, "zrl")
  if aside and Lua_RenameFile(path, aside) then
    Lua_DeleteFileAfterReboot(aside)
    return 0
  end
  if aside then Lua_DeleteFile(aside) end
  return 2
end

function ZRLSE_OnInstall()
  local dir = global_install_path
  if not Lua_UnCompress7z("App.7z", dir, false, nil, on_create_failed) then
    Lua_MsgBox("The files could not be written into " .. dir .. ". The install stops.", global_product_name)
    end_install(EXIT_FATAL, "the payload could not be extracted into " .. dir)
  end
  -- The uninstaller runs these two chunks from the install folder.
  for _, chunk in ipairs({{"GLOBAL_VAR.LUAC", "Uninst.dar0"}, {"UNINSTSCRIPT.LUAC", "Uninst.dar1"}}) do
    local file = dir .. "\\" .. chunk[2]
    if not Lua_ExtractResource("LUA", chunk[1], file) then
      end_install(EXIT_FATAL, "the uninstall script could not be written: " .. file)
    end
  end
  write_uninstall_entry(dir)
  -- Our own aside folder goes after the files in it.
  if aside_dir_is_ours then Lua_DeleteFileAfterReboot(aside_dir) end

  Lua_RegVarByCSIDL("COMMPROGRAMS", 23)
  Lua_CreateShortcut(dir .. "\\" .. global_main_app_name,
                     string.format("%s\\%s.lnk", start_menu_folder(), global_product_name), "", nil)
  Lua_CreateShortcut(dir .. "\\Uninstall.exe",
                     string.format("%s\\Uninstall %s.lnk", start_menu_folder(), global_product_name), "", nil)
end

function ZRLSE_BeforeComplete()
end

function ZRLSE_AfterComplete()
end
