// A look-alike program planted beside a program under test (as explorer.exe,
// regsvr32.exe, cmd.exe, sc.exe): records that it ran, with its command line,
// in C:\planted.txt, and ends.
#include <windows.h>
#include <cstdio>

int wmain() {
    if (FILE* f = _wfopen(L"C:\\planted.txt", L"ab")) {
        fwprintf(f, L"%ls\n", GetCommandLineW());
        fclose(f);
    }
    return 0;
}
