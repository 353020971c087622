// UTF-8 and Windows' UTF-16 names, for the toolkit's Windows files (files_win32.cpp).
#pragma once
#include <cstdio>
#include <string>

// A UTF-8 text as UTF-16 for the wide-character calls, and back.
std::wstring files_wide(const std::string& text);
std::string files_utf8(const std::wstring& text);

// The Windows HANDLE under an open C stream.
void* files_handle(std::FILE* file);

// The errno that says what a Windows error says, for std::strerror (EIO for the rest).
int files_errno(unsigned long windows_error);
