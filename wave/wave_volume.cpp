// Volume on unsigned 8-bit samples: each sample's distance from silence scaled, rounded toward
// silence.
#include "wave_volume.h"

#include "format/constants.h"

#include <cstring>

void wave_volume_copy(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count,
                      int percent) {
    if (percent >= wave_volume_percent_full) {
        std::memcpy(to, from, count);
        return;
    }
    if (percent < 0) percent = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const int distance = static_cast<int>(from[i]) - stream_silence;
        to[i] = static_cast<std::uint8_t>(stream_silence +
                                          distance * percent / wave_volume_percent_full);
    }
}
