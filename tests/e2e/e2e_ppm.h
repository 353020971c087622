// Reads a binary PPM (P6, maximum 255), as grim writes screenshots with -t ppm, into e2e_image.
#pragma once
#include "e2e_xwd.h"

#include <string>

// False with a message on stderr when the file is not such a picture.
bool e2e_ppm_read(const std::string& path, e2e_image& out);
