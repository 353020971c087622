// The demo's picture: a chrome ball bouncing to the tune over a neon grid that runs towards a
// striped sunset sun, mountains and stars, with a slowly swaying camera. Rendered in full colour
// for the picture encoder; the same frame number always gives the same picture.
#pragma once
#include <cstdint>

// Frame t (12.5 frames a second) as 152 x 88 rgb24. beat: where the frame lies in the tune's
// current note, 0 at the note's start and just under 1 at its end; the ball lands on each note.
void demo_scene_frame(int t, double beat, std::uint8_t* rgb);
