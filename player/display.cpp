// Display glue: opens the screen with the player's title and size, loads the palette into the
// screen's colour table and hands it the framebuffer.
#include "display.h"

#include "format/palette.h"
#include "format/render.h"
#include "screen/screen.h"

int player_open_display() {
    if (!screen_open(player_title, player_width, player_height)) return 0;
    screen_colour* table = screen_colour_table();
    for (std::size_t i = 0; i < player_palette.size(); ++i) {
        const std::uint32_t w = player_palette[i];
        table[i].red = static_cast<std::uint8_t>((w >> 16) & 0xFF);
        table[i].green = static_cast<std::uint8_t>((w >> 8) & 0xFF);
        table[i].blue = static_cast<std::uint8_t>(w & 0xFF);
        table[i].reserved = 0;
    }
    return 1;
}

void player_present() {
    screen_update(framebuffer.data());
}

void player_close_display() {
    screen_close();
}
