/*
 * Finds a font's file by its family name and, on Windows only, settles where failure text can be
 * seen and whether a process id is in use. joinParentConsole has to run before
 * showFailureIfUnseen, since it alone sets errorsUnseen, and without that no box is shown.
 */
#include "win32.h"

#include "utf8_path.h"

#include <system_error>

namespace dw {

std::optional<std::string> findFontIn(const std::filesystem::path& fontsDir, const std::string& family) {
    // The file names Windows has always given these families.
    struct Known {
        const char* family;
        const char* file;
    };
    static const Known known[] = {{"Courier New", "cour.ttf"}};
    for (const Known& k : known) {
        if (family == k.family) {
            const std::filesystem::path file = fontsDir / k.file;
            std::error_code ec;
            // With `ec`, a folder that can't be looked into counts as having no such file instead
            // of throwing.
            if (std::filesystem::is_regular_file(file, ec)) {
                return utf8Of(file);
            }
        }
    }
    return std::nullopt;
}

}  // namespace dw

#ifdef _WIN32

#include <cstdio>
#include <memory>

#include <shlobj.h>
#include <windows.h>

namespace dw {

namespace {

// Set when standard error reaches no console, pipe or file.
bool errorsUnseen = false;

bool goesSomewhere(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

std::wstring wide(const std::string& utf8) {
    // The first call only counts. The length is passed explicitly, so no terminator is counted in
    // `n`; the wstring adds its own.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

}  // namespace

std::optional<std::filesystem::path> windowsFontsDir() {
    PWSTR raw = nullptr;
    const HRESULT got = SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &raw);
    // Takes ownership before the result is checked, because the shell wants the buffer freed even
    // when the call failed.
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> dir(raw, CoTaskMemFree);
    if (FAILED(got) || !dir) {
        return std::nullopt;
    }
    return std::filesystem::path(dir.get());
}

void joinParentConsole() {
    if (goesSomewhere(STD_ERROR_HANDLE)) {
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Output already redirected to a pipe or file stays there; only standard error is known to
        // lead nowhere at this point.
        if (!goesSomewhere(STD_OUTPUT_HANDLE)) {
            (void)std::freopen("CONOUT$", "w", stdout);
        }
        (void)std::freopen("CONOUT$", "w", stderr);
        return;
    }
    errorsUnseen = true;
}

void showFailureIfUnseen(const std::string& line) {
    if (errorsUnseen) {
        MessageBoxW(nullptr, wide(line).c_str(), L"Drizzlewick", MB_OK | MB_ICONERROR);
    }
}

bool processRunning(int pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) {
        // An invalid parameter means no process has the id. Other errors, such as access denied,
        // leave it possible, so they count as running.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so its exit code
    // decides. A code that can't be read counts as running.
    const bool running = GetExitCodeProcess(h, &code) == 0 || code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

}  // namespace dw

#endif
