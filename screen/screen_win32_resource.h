// Resource identifiers shared by the Windows programs' resource script
// (cmake/windows_program.rc.in) and the code that loads them. Plain defines: windres reads this
// file too.
#pragma once

#define SCREEN_WIN32_ICON 1 // the program's icon, also the window's
