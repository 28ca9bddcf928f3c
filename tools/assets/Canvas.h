// A Cairo image surface to draw one picture on, and the PNG bytes it turns into.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The picture as a PNG file (RGBA, no time stamp: the bytes depend on the drawing only).
    std::vector<uint8_t> png() const;
    // Turns the picture into its disabled look: grey, lighter and half transparent.
    void makeGreyed();

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Writes bytes to a file; throws std::runtime_error when it cannot.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace assets
