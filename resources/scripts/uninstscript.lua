-- Tarnwick's uninstall recipe: deployed beside the product as Uninst.dar1 and
-- run by the product's uninstaller after the configuration (Uninst.dar0). The
-- uninstaller calls its phases: ZRLSE_BeforeInit, ZRLSE_OnUninstall,
-- ZRLSE_FeedBack and ZRLSE_AfterUnintall.
--
-- Globals the uninstaller may set: global_install_path, ClearUserData,
-- ChkUserSetting, ReasonID, tbSuggest, tbContact, _UninstallLib, _Uninstall_Path.

------------------------------------------------------------------------------
-- Private state
------------------------------------------------------------------------------
local scriptVersion = "1.0.2.55"
local statModule = nil
local statDllPath = nil
local lockedFileDir = Lua_ExpandEnv("%TMP%")
local versionTable = {}

------------------------------------------------------------------------------
-- Helpers
------------------------------------------------------------------------------
function Sleep(ms)
  local sleep = GLibTab["Kernel32"]:Get("Sleep")
  sleep(ms)
end

function Lua_Sleep(ms)
  lib = GLibTab["Kernel32"]
  if lib then
    my_Sleep = lib:Get("Sleep")
    if my_Sleep then my_Sleep(ms) end
  end
end

function CheckPathExist(path)
  local exists = GLibTab["Shlwapi"]:Get("PathFileExistsW", "int")
  if not exists then return 0 end
  local result = exists(WString.New(nil, path))
  return result
end

local function wow64_functions()
  local kernel32 = GLibTab["kernel32"]
  return kernel32:Get("Wow64DisableWow64FsRedirection", "int"),
         kernel32:Get("Wow64RevertWow64FsRedirection", "int")
end

-- File-system redirection: only a 32-bit program on 64-bit Windows needs it.
fsredir = {}
fsredir.IsNeed = Lua_GetOSVersion() > 5 and Lua_IsWow64() == true
fsredir.Wow64DisableWow64FsRedirection, fsredir.Wow64RevertWow64FsRedirection = wow64_functions()
if fsredir.IsNeed then
  fsredir.pOld = RawBuffer.New(4)
  function fsredir:Disable()
    self.Wow64DisableWow64FsRedirection(self.pOld)
  end
  function fsredir:Revert()
    self.Wow64RevertWow64FsRedirection(self.pOld:OffsetGetAsUInt32(0))
  end
else
  function fsredir:Disable() end
  function fsredir:Revert() end
end

function GetUnionID()
  global_union_id = tonumber(Lua_RegQuery("HKCU", global_reg_sub_key, "UnionId"))
  if global_union_id == nil then
    global_union_id = tonumber(Lua_RegQuery("HKLM", global_reg_sub_key, "UnionId"))
  end
  if global_union_id == nil then global_union_id = 1 end
  Lua_Logout("union_id=" .. tostring(global_union_id))
end

function DeleteFileAndDirect(path, flag)
  if path == nil then return end
  if flag then
    Lua_DelFileRecursive(path, function() end)
  else
    Lua_DelFileRecursive(path)
  end
end

function paht_remove_filename(path)
  return string.match(path, "^(%a:\\.+)\\[^\\]*$") or string.sub(path, 1, 3)
end

-- The locked-file folder beside an install folder on another drive: always a
-- new folder of ours with the installer's protected DACL. One found there was
-- made by someone else (anyone can create folders at a drive root) and may hold
-- links: a new unique name is taken instead.
local function new_locked_file_dir(dir)
  local base = paht_remove_filename(dir) .. "\\del_reboot"
  local candidate = base
  for _ = 1, 8 do
    if Lua_CreateDirectory(candidate, true) then return candidate end
    candidate = Lua_PathYetAnotherMakeUniqueName(base)
    if candidate == nil then break end
  end
  return Lua_ExpandEnv("%TMP%")
end

-- Defines %APPDATA_USER% and %APPDATA_ALLUSER%, unless the flag is true.
local function reg_appdata_vars(flag)
  if flag then return end
  Lua_RegVarByCSIDL("APPDATA_USER", 26)
  Lua_RegVarByCSIDL("APPDATA_ALLUSER", 35)
end

-- The service was installed by the service program; the install recipe stops
-- and deletes it with the same two commands.
function UninstallService()
  if Lua_ShellExec("cmd.exe", "/C sc stop tarnwickSvc") then Lua_Logout("/C sc stop tarnwickSvc") end
  if Lua_ShellExec("cmd.exe", "/C sc delete tarnwickSvc") then Lua_Logout("/C sc delete tarnwickSvc") end
end

------------------------------------------------------------------------------
-- Statistics, through the copy of pqstat.dll in the uninstaller's folder
------------------------------------------------------------------------------
local stat_exports = {"stat_init", "stat_level", "stat_unionid", "stat_appid", "stat_install",
                      "stat_version_ex", "stat_install_addr", "stat_close", "stat_http_post"}

function CreateSubtatModule()
  local stat = GLibTab[statDllPath]
  if not stat then return {} end
  return {
    lib = stat,
    stat_init = stat:Get("stat_init", "bool"),
    stat_level = stat:Get("stat_level"),
    stat_unionid = stat:Get("stat_unionid"),
    stat_appid = stat:Get("stat_appid"),
    stat_install = stat:Get("stat_install", "int"),
    stat_version_ex = stat:Get("stat_version_ex"),
    stat_install_addr = stat:Get("stat_install_addr"),
    stat_close = stat:Get("stat_close"),
    stat_http_post = stat:Get("stat_http_post", "int"),
  }
end

function InitSubStat()
  if statModule == nil then return false end
  if not statModule.stat_init() then
    Lua_Logout("stat_init failed!")
    return false
  end
  statModule.stat_level(2)
  statModule.stat_unionid(tonumber(global_union_id))
  statModule.stat_appid(global_app_id)
  statModule.stat_install_addr(global_udp_install_uninstall_url, tonumber(global_udp_un_install_port))
  statModule.stat_version_ex(versionTable[1], versionTable[2], versionTable[3], versionTable[4])
  Lua_Logout(global_udp_install_uninstall_url)
end

function UninstallReport()
  if statModule == nil then return false end
  statModule.stat_install(2)
  statModule.stat_http_post(global_Uninstall_PostURL, nil, 0, true)
  Lua_Logout(global_Uninstall_PostURL)
end

function UninstallReason(text)
  if statModule == nil then return false end
  statModule.stat_install(2)
  statModule.stat_http_post(global_Uninstall_ReasonURL, text, string.len(text), true)
  Lua_Logout("report reason" .. global_Uninstall_ReasonURL)
end

function FeedBack()
  if tbContact == nil and ReasonID == nil then return end
  -- A contact or suggestion the uninstaller did not set counts as empty text.
  if tbContact == nil then tbContact = "" end
  if tbSuggest == nil then tbSuggest = "" end
  tbContact = string.gsub(tbContact, "/r/n", "")
  tbContact = string.gsub(tbContact, "%s+", "")
  tbSuggest = string.gsub(tbSuggest, "/r/n", "")
  tbSuggest = string.gsub(tbSuggest, "%s+", "")
  uninstreason = string.format('{"come_from":32772, "content_ids":"%s", "uninstsuggest":"%s","contact":"%s"}',
                               tostring(ReasonID), tostring(tbSuggest), tostring(tbContact))
  UninstallReason(uninstreason)
end

------------------------------------------------------------------------------
-- Removal
------------------------------------------------------------------------------
-- The keys deleted with their whole tree, in this order.
reg_del_list = {
  {hkey = "HKLM", subkey = global_reg_sub_key},
  {hkey = "HKCU", subkey = global_reg_sub_key},
  {hkey = "HKLM", subkey = global_uninst_sub_key},
  {hkey = "HKCU", subkey = global_reg_run_key},
}

-- A file of the install folder that cannot be deleted (still in use): move it
-- aside into lockedFileDir and delete it at the next restart.
local function onDeleteFailed(path, code)
  Lua_Logout(path .. string.format("  delete file failed:%d", code))
  local temp = Lua_GetTempFileName(lockedFileDir, "JsZip")
  local unique = Lua_PathYetAnotherMakeUniqueName(temp)
  Lua_Logout(tostring(unique))
  if Lua_MoveFile(path, unique) then
    Lua_DeleteFileAfterReboot(unique)
  end
end

function doUninstall()
  local dir = global_install_path
  UninstallService()
  Sleep(1000)
  Lua_KillAllTaskByName(global_main_app_name_inner)
  Lua_KillAllTaskByName("Tarnwick.exe")
  Lua_KillAllTaskByName("model.exe")
  Sleep(1000)

  -- Removes the firewall rules the install added, with the same tool and name.
  Lua_Exec("%windir%\\system32\\netsh.exe", nil,
           string.format('advfirewall firewall delete rule name="%s"', global_product_name), true)

  if string.lower(string.sub(lockedFileDir, 1, 1)) ~= string.lower(string.sub(dir, 1, 1)) then
    lockedFileDir = new_locked_file_dir(dir)
  end

  fsredir:Disable()

  -- Desktop shortcuts.
  Lua_RegVarByCSIDL("DESKTOP", 16)
  Lua_DeleteFile(string.format("%s\\%s.lnk", "%DESKTOP%", global_old_product_name))
  Lua_DeleteFile(string.format("%s\\%s.lnk", "%DESKTOP%", global_product_name))
  -- The install's helper puts the desktop link on the all-users desktop.
  Lua_RegVarByCSIDL("COMMDESKTOP", 25)
  Lua_DeleteFile(string.format("%s\\%s.lnk", "%COMMDESKTOP%", global_old_product_name))
  Lua_DeleteFile(string.format("%s\\%s.lnk", "%COMMDESKTOP%", global_product_name))

  -- Taskbar pins and quick-launch shortcuts.
  local taskbarPin = "%s\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar\\%s.lnk"
  Lua_Exec(string.format(taskbarPin, "%APPDATA%", global_old_product_name), "taskbarunpin", "")
  Lua_Exec(string.format(taskbarPin, "%APPDATA%", global_product_name), "taskbarunpin", "")
  Lua_Exec(string.format(taskbarPin, "%APPDATA%", global_product_name), "taskbarunpin", "")
  local quickLaunch = "%s\\Microsoft\\Internet Explorer\\Quick Launch\\%s.lnk"
  Lua_DeleteFile(string.format(quickLaunch, "%APPDATA%", global_old_product_name))
  Lua_DeleteFile(string.format(quickLaunch, "%APPDATA%", global_product_name))
  Lua_DeleteFile(string.format(quickLaunch, "%APPDATA%", global_product_name))

  -- Start-menu pins.
  Lua_RegVarByCSIDL("COMMPROGRAMS", 23)
  local startPin = "%s\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\StartMenu\\%s.lnk"
  Lua_Exec(string.format(startPin, "%APPDATA%", global_old_product_name), "startunpin", "")
  Lua_Exec(string.format(startPin, "%APPDATA%", global_product_name), "startunpin", "")
  Sleep(1000)

  -- Program groups.
  DeleteFileAndDirect(string.format("%s\\%s", "%COMMPROGRAMS%", global_old_product_name), true)
  DeleteFileAndDirect(string.format("%s\\%s", "%COMMPROGRAMS%", global_product_name), true)
  start_menu_app_dir = string.format("%s\\%s", "%COMMPROGRAMS%", global_product_name)
  DeleteFileAndDirect(start_menu_app_dir, true)
  Lua_DeleteFile(start_menu_app_dir)

  fsredir:Revert()

  for _, e in ipairs(reg_del_list) do
    Lua_Logout(e.hkey .. "\\" .. e.subkey)
    Lua_RegDel(e.hkey, e.subkey)
  end
  -- Entry 4 names a key below Run, but the install writes the autostart entry
  -- as a value of the Run key: delete that value too.
  Lua_RegDel("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", global_product_name_inner)

  Lua_DelFileRecursiveEx(global_install_path, onDeleteFailed)
  if lockedFileDir ~= Lua_ExpandEnv("%TMP%") then
    Lua_DelFileRecursive(lockedFileDir)
    Lua_DeleteFileAfterReboot(lockedFileDir)
  end

  if ClearUserData == true then
    Lua_DelFileRecursive(string.format("%s\\%s", "%LOCALAPPDATA%", global_product_name_inner))
  end
  Lua_DelFileRecursive(string.format("%s\\%s", "%TEMP%", global_product_name_inner))
  return true
end

function doClean()
  if statModule ~= nil then
    Sleep(6000)   -- time for the reports to be sent
    statModule.stat_close(50)
    statModule.lib:UnLoad()
  end
  if _UninstallLib ~= nil then
    _UninstallLib.lib:UnLoad()
  end
  reg_appdata_vars(ChkUserSetting)
  Lua_DeleteFile(_Uninstall_Path)
  Lua_DeleteFileAfterReboot(global_install_path)
end

------------------------------------------------------------------------------
-- Phases
------------------------------------------------------------------------------
function ZRLSE_BeforeInit()
  Lua_Logout("script_version:" .. scriptVersion)
  GetUnionID()
  for digits in string.gmatch(global_version, "%d+") do
    table.insert(versionTable, tonumber(digits))
  end

  if global_install_path == nil or CheckPathExist(global_install_path) ~= 1 then
    global_install_path = Lua_RegQuery("HKLM", global_uninst_sub_key, "InstallLocation")
  end
  main_app_fullpath = global_install_path .. "\\" .. global_main_app_name_inner
  uninstall_work_dir = paht_remove_filename(Lua_GetModuleFileName())

  -- Statistics run from a copy in the uninstaller's folder, so that the
  -- install folder can be deleted while the DLL is loaded.
  if CheckPathExist(global_install_path .. "\\pqstat.dll") == 1 then
    statDllPath = uninstall_work_dir .. "\\pqstat.dll"
    Lua_CopyFile(global_install_path .. "\\pqstat.dll", statDllPath)
    Lua_CopyFile(global_install_path .. "\\udp_pq.dll", uninstall_work_dir .. "\\udp_pq.dll")
    if CheckPathExist(statDllPath) == 1 then
      statModule = CreateSubtatModule()
      -- A DLL that does not load or lacks an export sends nothing and never
      -- fails the uninstall: without all its functions there is no module.
      for _, name in ipairs(stat_exports) do
        if statModule[name] == nil then
          Lua_Logout(statDllPath .. " has no " .. name .. ", uninstall report skipped")
          if statModule.lib then statModule.lib:UnLoad() end
          statModule = nil
          break
        end
      end
      InitSubStat()
    end
  end
end

function ZRLSE_OnUninstall()
  doUninstall()
  UninstallReport()
end

function ZRLSE_AfterUnintall()
  Lua_Logout("-----install----")
  doClean()
end

function ZRLSE_FeedBack()
  Lua_Logout("-----ZRLSE_FeedBack----")
  FeedBack()
end
