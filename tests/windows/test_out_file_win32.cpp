// Output files on Windows: a file replaced by a run keeps its attributes (hidden, archive), and a
// new one has none of them.
#include "os/files_win32.h"
#include "os/out_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

TEST(OutFileWin32, ReplacedFileKeepsItsAttributes) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps test processes that run at the same time off each other's
    // files.
    const std::wstring old_file =
        std::wstring(temp) + L"sorvel-attributes-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring new_file = old_file + L"-new";
    const HANDLE made = CreateFileW(old_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    // Opened with share mode 0, the file can't be opened again for reading or writing until this
    // handle is closed.
    CloseHandle(made);
    const DWORD before = GetFileAttributesW(old_file.c_str());
    // Checked before the replacement, so that a file system that drops the hidden bit stops the
    // test here instead of looking like a bit lost by out_file.
    ASSERT_TRUE(before & FILE_ATTRIBUTE_HIDDEN) << "the file system keeps no attributes";
    // Both names get the same calls; only old_file exists beforehand.
    for (const std::wstring& name : {old_file, new_file}) {
        std::string error;
        out_file out;
        ASSERT_TRUE(out_open(out, files_utf8(name).c_str(), error)) << error;
        ASSERT_TRUE(out_write(out, "new", 3, error)) << error;
        ASSERT_TRUE(out_close(out, error)) << error;
        out_keep();
    }
    EXPECT_TRUE(GetFileAttributesW(old_file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(GetFileAttributesW(new_file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // DeleteFileW refuses a read-only file, so the attributes are reset first.
    SetFileAttributesW(old_file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(old_file.c_str());
    DeleteFileW(new_file.c_str());
}

} // namespace
