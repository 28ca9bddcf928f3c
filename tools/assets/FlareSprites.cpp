#include "tools/assets/FlareSprites.h"

#include "resources/resource.h"
#include "tools/assets/Canvas.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace assets {

namespace {

constexpr int kSize = 256;

// Fills the canvas pixel by pixel: white with the alpha that `alphaAt` gives for the distance
// from the centre (0 at the centre, 1 at the edge of the circle) and the angle.
std::vector<uint8_t> radialSprite(const std::function<double(double r, double angle)>& alphaAt)
{
    Canvas c(kSize, kSize);
    cairo_surface_t* surface = cairo_get_target(c.cr());
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const double centre = (kSize - 1) / 2.0;
    for (int y = 0; y < kSize; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < kSize; ++x) {
            const double dx = (x - centre) / (kSize / 2.0);
            const double dy = (y - centre) / (kSize / 2.0);
            const double r = std::sqrt(dx * dx + dy * dy);
            double a = r >= 1.0 ? 0.0 : alphaAt(r, std::atan2(dy, dx));
            // Every sprite fades out before the square's edge, so no seam shows.
            a *= std::clamp((1.0 - r) / 0.08, 0.0, 1.0);
            const uint32_t v = static_cast<uint32_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255.0));
            row[x] = (v << 24) | (v << 16) | (v << 8) | v;  // premultiplied white
        }
    }
    cairo_surface_mark_dirty(surface);
    return c.png();
}

double gauss(double x, double width)
{
    return std::exp(-(x * x) / (2 * width * width));
}

}  // namespace

std::map<int, std::vector<uint8_t>> DrawFlareSprites()
{
    std::map<int, std::vector<uint8_t>> sprites;
    // Rings: a thin halo, a soft disc with a brighter rim, a hexagonal aperture ghost.
    sprites[IDT_FLARE_RING_FIRST] = radialSprite([](double r, double) { return gauss(r - 0.8, 0.05); });
    sprites[IDT_FLARE_RING_FIRST + 1] =
        radialSprite([](double r, double) { return 0.25 * (1.0 - r * 0.3) + 0.6 * gauss(r - 0.85, 0.06); });
    sprites[IDT_FLARE_RING_LAST] = radialSprite([](double r, double angle) {
        // Distance to a regular hexagon's edge instead of a circle's.
        const double sector = M_PI / 3;
        const double local = std::fmod(angle + 2 * M_PI, sector) - sector / 2;
        const double hex = r * std::cos(local) / std::cos(sector / 2);
        return hex < 0.8 ? 0.35 + 0.2 * hex : 0.55 * gauss(hex - 0.8, 0.04);
    });
    // Glows: a soft round glow, one with a six-ray star, a wide faint one, a small bright core.
    sprites[IDT_FLARE_GLOW_FIRST] = radialSprite([](double r, double) { return gauss(r, 0.3); });
    sprites[IDT_FLARE_GLOW_FIRST + 1] = radialSprite([](double r, double angle) {
        const double rays = std::pow(std::fabs(std::cos(3 * angle)), 40.0) * (1.0 - r);
        return std::min(1.0, gauss(r, 0.18) + 0.8 * rays);
    });
    sprites[IDT_FLARE_GLOW_FIRST + 2] = radialSprite([](double r, double) { return 0.6 * gauss(r, 0.45); });
    sprites[IDT_FLARE_GLOW_LAST] =
        radialSprite([](double r, double) { return std::min(1.0, gauss(r, 0.08) + 0.3 * gauss(r, 0.3)); });
    return sprites;
}

}  // namespace assets
