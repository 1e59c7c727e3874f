// Starts a program as a double-click in the file manager does: no console
// and no standard handles. Waits for it and returns its exit status.
// Built as a GUI program itself, so there is no console to inherit.
// Usage: start_detached.exe PROGRAM.exe (from the folder to start it in)
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 120;
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION pi{};
    std::string cmd = std::string("\"") + argv[1] + "\"";
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si,
                        &pi)) {
        return 121;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
