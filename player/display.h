// Display glue: the player's window (title and size) over the screen, with the palette loaded
// into its colour table and the framebuffer handed to it for every paint.
#pragma once

constexpr const char* player_title = "-= [Sorvel by Kalvex] - player v0.99 =-";

// Opens the screen with the player's title and size and loads the palette. 1 or 0.
int player_open_display();
// Paints the framebuffer and handles pending window messages.
void player_present();
void player_close_display();
