#include "platform/app_icon.h"

#include <algorithm>
#include <cmath>

namespace {

// Coverage of a rounded rectangle at pixel centre (x, y), all in unit coordinates.
float roundedRect(float x, float y, float x0, float y0, float x1, float y1, float r)
{
    float cx = std::clamp(x, x0 + r, x1 - r);
    float cy = std::clamp(y, y0 + r, y1 - r);
    float d = std::hypot(x - cx, y - cy) - r;
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

float disc(float x, float y, float cx, float cy, float r)
{
    return std::clamp(0.5f - (std::hypot(x - cx, y - cy) - r), 0.0f, 1.0f);
}

void blend(unsigned char* px, float r, float g, float b, float coverage)
{
    if (coverage <= 0.0f)
        return;
    float a = px[3] / 255.0f;
    float outA = coverage + a * (1.0f - coverage);
    auto mix = [&](unsigned char dst, float src) {
        float v = (src * coverage + dst / 255.0f * a * (1.0f - coverage)) / outA;
        return static_cast<unsigned char>(std::lround(v * 255.0f));
    };
    px[0] = mix(px[0], r);
    px[1] = mix(px[1], g);
    px[2] = mix(px[2], b);
    px[3] = static_cast<unsigned char>(std::lround(outA * 255.0f));
}

}  // namespace

// A thermometer with a red column on a dark blue tile, drawn per pixel so the
// icon needs no image file at run time.
std::vector<unsigned char> appIconPixels(int size)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4, 0);
    const float s = static_cast<float>(size);
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            unsigned char* px = &pixels[(static_cast<size_t>(row) * size + col) * 4];
            float x = col + 0.5f;
            float y = row + 0.5f;
            blend(px, 0.13f, 0.22f, 0.38f, roundedRect(x, y, 0.0f, 0.0f, s, s, s * 0.18f));
            // Glass: tube and bulb.
            blend(px, 0.92f, 0.94f, 0.97f, roundedRect(x, y, s * 0.40f, s * 0.10f, s * 0.60f, s * 0.70f, s * 0.10f));
            blend(px, 0.92f, 0.94f, 0.97f, disc(x, y, s * 0.5f, s * 0.74f, s * 0.17f));
            // Mercury column.
            blend(px, 0.86f, 0.18f, 0.16f, roundedRect(x, y, s * 0.45f, s * 0.30f, s * 0.55f, s * 0.72f, s * 0.05f));
            blend(px, 0.86f, 0.18f, 0.16f, disc(x, y, s * 0.5f, s * 0.74f, s * 0.12f));
            // Scale marks to the right of the tube.
            for (int mark = 0; mark < 4; ++mark) {
                float my = s * (0.20f + 0.12f * mark);
                blend(px, 0.92f, 0.94f, 0.97f,
                      roundedRect(x, y, s * 0.64f, my, s * (mark % 2 ? 0.74f : 0.80f), my + s * 0.04f, s * 0.02f));
            }
        }
    }
    return pixels;
}
