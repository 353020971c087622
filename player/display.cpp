// Display glue: opens the screen with the player's title and size, loads the palette into the
// screen's colour table and hands it the framebuffer.
#include "display.h"

#include "format/palette.h"
#include "format/render.h"
#include "screen/screen.h"

int player_open_display() {
    if (!screen_open(player_title, framebuffer_width, framebuffer_height)) return 0;
    screen_colour table[palette_colours.size()];
    for (std::size_t i = 0; i < palette_colours.size(); ++i)
        table[i] = {palette_colours[i].blue, palette_colours[i].green, palette_colours[i].red, 0};
    screen_set_colours(table, static_cast<int>(palette_colours.size()));
    return 1;
}

void player_present() {
    screen_update(framebuffer.data());
}

void player_close_display() {
    screen_close();
}
