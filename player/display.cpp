// Display glue: opens the screen with the player's title and size, loads the palette and the
// on-screen display's colours into the screen's colour table and hands it the framebuffer.
#include "display.h"

#include "format/palette.h"
#include "format/render.h"
#include "screen/screen.h"
#include "screen/screen_overlay.h"

#include <iterator>

int player_open_display() {
    if (!screen_open(player_title, framebuffer_width, framebuffer_height)) return 0;
    // The palette's entries and, above them, the on-screen display's.
    screen_colour table[256] = {};
    for (std::size_t i = 0; i < palette_colours.size(); ++i)
        table[i] = {palette_colours[i].blue, palette_colours[i].green, palette_colours[i].red, 0};
    screen_overlay_colours(table);
    screen_set_colours(table, static_cast<int>(std::size(table)));
    return 1;
}

void player_present() {
    screen_update(framebuffer.data());
}

void player_close_display() {
    screen_close();
}
