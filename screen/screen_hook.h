// The close hook's store, shared by the platform layers: a close request calls
// screen_call_close_hook before its window closes and its process ends.
#pragma once

void screen_call_close_hook();
