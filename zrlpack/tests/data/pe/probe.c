/* A console program that prints what it reads from its own resources: the
   zrlpack tests rewrite its resource section and run it under Wine to check
   that the Windows loader and the version API accept the result. */
#include <windows.h>
#include <imagehlp.h>
#include <stdio.h>

/* Prints key=value lines for a test to compare. main reads its own raw LUA resource, three
   string-table entries, the version information, an icon, and the header checksum of its own file.
   For most failed lookups the helpers print "missing" or "unreadable" instead of stopping. */
static void PrintUtf16(const char* label, const WCHAR* text, int length)
{
    char utf8[1024];
    /* The output is capped at 1023 bytes so the terminating zero always fits; a failed conversion
       returns 0, which prints an empty value. */
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, sizeof utf8 - 1, NULL, NULL);
    utf8[n > 0 ? n : 0] = 0;
    printf("%s=%s\n", label, utf8);
}

static void PrintRawResource(const WCHAR* type, const WCHAR* name)
{
    HRSRC found = FindResourceW(NULL, name, type);
    if (!found) {
        printf("resource=missing\n");
        return;
    }
    DWORD size = SizeofResource(NULL, found);
    const char* data = (const char*)LockResource(LoadResource(NULL, found));
    printf("resource=%.*s\n", (int)size, data);
}

static void PrintString(UINT id)
{
    const WCHAR* text = NULL;
    /* With a buffer size of zero, LoadStringW stores a pointer to the resource text itself, which
       is not zero-terminated, and returns its length. */
    int length = LoadStringW(GetModuleHandleW(NULL), id, (LPWSTR)&text, 0);
    char label[32];
    sprintf(label, "string%u", id);
    PrintUtf16(label, text ? text : L"", length);
}

static void PrintVersionValue(const BYTE* block, const WCHAR* key)
{
    /* Values are read only from the 080404b0 string table; a version resource under any other key
       prints missing. */
    WCHAR path[128] = L"\\StringFileInfo\\080404b0\\";
    lstrcatW(path, key);
    WCHAR* value = NULL;
    UINT length = 0;
    char label[64];
    WideCharToMultiByte(CP_UTF8, 0, key, -1, label, sizeof label, NULL, NULL);
    if (VerQueryValueW(block, path, (void**)&value, &length) && value)
        PrintUtf16(label, value, lstrlenW(value));
    else
        printf("%s=missing\n", label);
}

static void PrintVersion(const WCHAR* self)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    /* The block is static so the 64 KiB buffer stays off the stack; a larger version resource is
       reported as missing. */
    static BYTE block[65536];
    if (size == 0 || size > sizeof block || !GetFileVersionInfoW(self, 0, size, block)) {
        printf("version=missing\n");
        return;
    }
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT fixedLength = 0;
    if (VerQueryValueW(block, L"\\", (void**)&fixed, &fixedLength) && fixed)
        printf("fixed=%lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xffff,
               fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xffff);
    PrintVersionValue(block, L"FileVersion");
    PrintVersionValue(block, L"CompanyName");
    PrintVersionValue(block, L"ProductVersion");
}

int main(void)
{
    WCHAR self[MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    PrintRawResource(L"LUA", L"PROBE.TXT");
    PrintString(6000);
    PrintString(6001);
    PrintString(6002);
    PrintVersion(self);
    /* The line reads icon=loaded only when the loader finds icon 128 and can load it at 16x16. */
    HICON icon = (HICON)LoadImageW(GetModuleHandleW(NULL), MAKEINTRESOURCEW(128), IMAGE_ICON, 16, 16, 0);
    printf("icon=%s\n", icon ? "loaded" : "missing");
    DWORD headerSum = 0, computedSum = 0;
    /* Prints the checksum stored in the PE header next to one computed over the file, so the test
       can see whether the two agree. */
    if (MapFileAndCheckSumW(self, &headerSum, &computedSum) == CHECKSUM_SUCCESS)
        printf("checksum=%08lx computed=%08lx\n", headerSum, computedSum);
    else
        printf("checksum=unreadable\n");
    return 0;
}
