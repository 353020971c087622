// sorvel-close-probe-detach.dll: prints "detach" on standard output when the loader's
// process-detach code reaches it, as ExitProcess does and TerminateProcess does not.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) {
        static const char text[] = "detach\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, sizeof text - 1, &written, nullptr);
    }
    return TRUE;
}
