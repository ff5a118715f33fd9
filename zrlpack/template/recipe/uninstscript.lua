-- The uninstall recipe: deployed beside the product as Uninst.dar1 and run by
-- its uninstaller after the configuration (Uninst.dar0). The uninstaller calls
-- ZRLSE_BeforeInit, ZRLSE_OnUninstall, ZRLSE_FeedBack and ZRLSE_AfterUnintall.
--
-- The uninstaller sets global_install_path (the folder it was started from)
-- and _Uninstall_Path (its own private copy).

local lockedFileDir = Lua_ExpandEnv("%TMP%")

-- A file that cannot be deleted (still in use) is moved aside and deleted at
-- the next restart; the uninstaller then ends with 3010.
local function onDeleteFailed(path, code)
  Lua_Logout(path .. string.format("  delete failed: %d", code))
  local aside = Lua_PathYetAnotherMakeUniqueName(Lua_GetTempFileName(lockedFileDir, "zrl"))
  if aside and Lua_MoveFile(path, aside) then
    Lua_DeleteFileAfterReboot(aside)
  end
end

function ZRLSE_BeforeInit()
  if global_install_path == nil then
    global_install_path = Lua_RegQuery("HKLM", global_uninst_sub_key, "InstallLocation")
  end
end

-- What a second uninstall needs to run: the uninstaller, its scripts and the
-- product's program (the uninstaller removes only a folder that holds it).
local function uninstaller_files()
  return {"Uninstall.exe", "Uninst.dar0", "Uninst.dar1", global_main_app_name_inner}
end

function ZRLSE_OnUninstall()
  Lua_RegVarByCSIDL("COMMPROGRAMS", 23)
  Lua_DelFileRecursive(string.format("%%COMMPROGRAMS%%\\%s", global_product_name))
  -- The product's files first; the uninstall entry and the files a second
  -- uninstall needs last, so an uninstall cut short (killed, power lost)
  -- runs again from the entry and finishes the job.
  Lua_DelFileRecursiveEx(global_install_path, onDeleteFailed, uninstaller_files())
  Lua_RegDel("HKLM", global_uninst_sub_key)
  Lua_DelFileRecursiveEx(global_install_path, onDeleteFailed)
end

function ZRLSE_FeedBack()
end

function ZRLSE_AfterUnintall()
  Lua_DeleteFile(_Uninstall_Path)
  Lua_DeleteFileAfterReboot(global_install_path)
end
