// Prints the process manifest (resource 1 of type RT_MANIFEST) of a program,
// or "none": what Windows reads to decide elevation, DPI awareness and the
// Common Controls version.
//   manifestprobe.exe <program> <output file>
#include <windows.h>
#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return 3;
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out) return 4;
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    const void* data = info ? LockResource(LoadResource(module, info)) : nullptr;
    if (data) {
        fwrite(data, 1, SizeofResource(module, info), out);
    } else {
        fputs("none", out);
    }
    fclose(out);
    FreeLibrary(module);
    return 0;
}
