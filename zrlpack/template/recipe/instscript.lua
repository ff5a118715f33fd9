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

function ZRLSE_BeforeInit()
  -- A reinstall goes where the last install went.
  global_install_path = Lua_RegQuery("HKLM", global_uninst_sub_key, "InstallLocation")
  if not global_install_path then
    global_install_path = Lua_ExpandEnv("%ProgramFiles%\\") .. global_install_basepath
  end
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

function ZRLSE_OnInstall()
  local dir = global_install_path
  if not Lua_UnCompress7z("App.7z", dir, false, nil, nil) then
    Lua_MsgBox("The files could not be written into " .. dir .. ". The install stops.", global_product_name)
    end_install(EXIT_FATAL, "the payload could not be extracted into " .. dir)
  end
  -- The uninstaller runs these two chunks from the install folder.
  Lua_ExtractResource("LUA", "GLOBAL_VAR.LUAC", dir .. "\\Uninst.dar0")
  Lua_ExtractResource("LUA", "UNINSTSCRIPT.LUAC", dir .. "\\Uninst.dar1")
  write_uninstall_entry(dir)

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
