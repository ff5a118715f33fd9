// Watches another program's window from outside, as a hang detector and a
// screen reader would.
//   viewprobe.exe <window class> <folder> <timeout ms>
// It writes "watching" to <folder>\answers.txt once it has found the window.
// Every 100 ms it sends the window WM_NULL (SendMessageTimeout, 5 s) and keeps
// the slowest answer. When <folder>\ask.txt holds a new number N, it reads the
// window's progress bar through its IAccessible and appends to
// <folder>\answers.txt:
//   "N bar=<value> slowest=<ms> name=<name>"   (value and name "-" when not found)
// where slowest is the slowest WM_NULL answer since the previous line. It ends
// when the window is gone after having been seen, or at the timeout, with a
// last line "end slowest=<ms> sent=<count> unanswered=<count>".
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring g_folder;

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string ReadAsk() {
    std::string text;
    if (FILE* f = _wfopen((g_folder + L"\\ask.txt").c_str(), L"rb")) {
        char buffer[64];
        const size_t n = fread(buffer, 1, sizeof buffer - 1, f);
        text.assign(buffer, n);
        fclose(f);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

void Answer(const std::string& line) {
    if (FILE* f = _wfopen((g_folder + L"\\answers.txt").c_str(), L"ab")) {
        fputs(line.c_str(), f);
        fputs("\n", f);
        fclose(f);
    }
}

// The first progress bar among the window's accessible children: its value and name.
bool ReadBar(HWND window, std::wstring& value, std::wstring& name) {
    using FromWindowFn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    static HMODULE oleacc = ::LoadLibraryW(L"oleacc.dll");
    auto fromWindow = oleacc ? reinterpret_cast<FromWindowFn>(reinterpret_cast<void*>(
                                   ::GetProcAddress(oleacc, "AccessibleObjectFromWindow")))
                             : nullptr;
    IAccessible* acc = nullptr;
    if (!fromWindow || FAILED(fromWindow(window, DWORD(OBJID_CLIENT), IID_IAccessible,
                                         reinterpret_cast<void**>(&acc))) || !acc) {
        return false;
    }
    bool found = false;
    long count = 0;
    acc->get_accChildCount(&count);
    bool seen = false;
    for (long i = 1; i <= count && !seen; ++i) {
        VARIANT id;
        id.vt = VT_I4;
        id.lVal = i;
        VARIANT role;
        ::VariantInit(&role);
        if (FAILED(acc->get_accRole(id, &role)) || role.vt != VT_I4 || role.lVal != ROLE_SYSTEM_PROGRESSBAR) continue;
        seen = true;
        // Each call is a message to the window's thread, where a tick may come between
        // them: the name counts only when the value is the same before and after it.
        for (int attempt = 0; attempt < 10 && !found; ++attempt) {
            BSTR first = nullptr, label = nullptr, second = nullptr;
            acc->get_accValue(id, &first);
            acc->get_accName(id, &label);
            acc->get_accValue(id, &second);
            value = first ? first : L"";
            name = label ? label : L"";
            found = value == (second ? second : L"");
            ::SysFreeString(first);
            ::SysFreeString(label);
            ::SysFreeString(second);
        }
    }
    acc->Release();
    return found;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    const wchar_t* windowClass = argv[1];
    g_folder = argv[2];
    const DWORD timeout = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    const ULONGLONG start = ::GetTickCount64();
    bool seen = false;
    long long slowest = 0, slowestSinceAnswer = 0;
    unsigned sent = 0, unanswered = 0;
    std::string lastAsk;
    while (::GetTickCount64() - start < timeout) {
        HWND window = ::FindWindowW(windowClass, nullptr);
        if (!window) {
            if (seen) break;
            ::Sleep(50);
            continue;
        }
        if (!seen) Answer("watching");
        seen = true;
        LARGE_INTEGER before, after;
        ::QueryPerformanceCounter(&before);
        DWORD_PTR result = 0;
        const LRESULT answered = ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        ::QueryPerformanceCounter(&after);
        if (!answered) {
            if (!::IsWindow(window)) break;   // gone while we waited
            ++unanswered;
        }
        ++sent;
        const long long ms = (after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart;
        if (ms > slowest) slowest = ms;
        if (ms > slowestSinceAnswer) slowestSinceAnswer = ms;

        const std::string ask = ReadAsk();
        if (!ask.empty() && ask != lastAsk) {
            lastAsk = ask;
            std::wstring value, name;
            const bool found = ReadBar(window, value, name);
            Answer(ask + " bar=" + (found ? Utf8(value) : "-") + " slowest=" + std::to_string(slowestSinceAnswer) +
                   " name=" + (found ? Utf8(name) : "-"));
            slowestSinceAnswer = 0;
            continue;
        }
        ::Sleep(100);
    }
    Answer("end slowest=" + std::to_string(slowest) + " sent=" + std::to_string(sent) +
           " unanswered=" + std::to_string(unanswered));
    ::CoUninitialize();
    return seen ? 0 : 1;
}
