// Display glue: the player's window (title and size) over the screen, with the palette loaded
// into its colour table and the framebuffer handed to it for every paint.
#pragma once
#include "player_title.h" // player_title, generated from CMakeLists.txt

// Opens the screen with the player's title and size and loads the palette. 1 or 0.
int player_open_display();
// Paints the framebuffer and handles pending window messages.
void player_present();
void player_close_display();
