// Reading input that cannot seek as its data comes, on Windows: only pipes (anonymous or named)
// can be asked, with PeekNamedPipe, how many bytes wait; ReadFile then takes no more than those.
// Consoles and other character devices are not asked: they keep the ordinary blocking read.
#include "os/stream_input.h"

#include <windows.h>

#include <io.h>

namespace {

HANDLE stream_input_handle(std::FILE* file) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime gives the HANDLE as an intptr_t
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

} // namespace

// Opening a named pipe does not wait for its writer on Windows.
std::FILE* stream_input_open(const char* name) {
    return std::fopen(name, "rb");
}

bool stream_input_live(std::FILE* file) {
    const HANDLE handle = stream_input_handle(file);
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE;
}

long stream_input_read_now(std::FILE* file, std::uint8_t* to, std::size_t bytes) {
    const HANDLE handle = stream_input_handle(file);
    DWORD waiting = 0;
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : stream_input_error; // the writer has gone
    if (waiting == 0) return stream_input_nothing;
    const DWORD want = bytes < waiting ? static_cast<DWORD>(bytes) : waiting;
    DWORD got = 0;
    // A message-mode pipe reports the rest of a longer message as ERROR_MORE_DATA.
    if (!ReadFile(handle, to, want, &got, nullptr) && GetLastError() != ERROR_MORE_DATA)
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : stream_input_error;
    return got > 0 ? static_cast<long>(got) : stream_input_nothing;
}
