// The application icon, drawn in code.
#pragma once

#include <vector>

// RGBA pixels, row by row, of a size x size icon.
std::vector<unsigned char> appIconPixels(int size);
