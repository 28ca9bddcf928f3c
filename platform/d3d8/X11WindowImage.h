// Putting presented pictures onto X windows.
//
// A picture is read back once into an image the X server takes as it is: a shared-memory image
// (MIT-SHM) when the server can attach the segment, otherwise an image in the client's memory sent
// with XPutImage. Windows whose visual does not take 32-bit B, G, R, X words as they are get the
// picture converted into their own format on the way. The X headers stay inside the source file.
#pragma once

#include <cstdint>
#include <memory>

struct _XDisplay;

namespace korvelin::d3d {

class X11WindowImage {
public:
    // What is known about one X window: its drawing context and visual.
    struct Window;

    // `sharedMemory` false keeps every picture in the client's memory (XPutImage).
    explicit X11WindowImage(_XDisplay* display, bool sharedMemory = true);
    ~X11WindowImage();
    X11WindowImage(const X11WindowImage&) = delete;
    X11WindowImage& operator=(const X11WindowImage&) = delete;

    _XDisplay* NativeDisplay() const { return display_; }

    // Asks the server about the window and makes its drawing context; null when the window
    // cannot be asked. Forget() lets go of what Describe() made.
    Window* Describe(unsigned long xid);
    void Forget(Window* window);
    static unsigned long Xid(const Window* window);

    // Memory for a picture of width x height for the window: rows top first, 4 bytes per pixel
    // (B, G, R, X), Pitch() bytes apart. Valid until the next call; null when no memory can be
    // had. Waits until the server has taken the picture put before when it reads the same memory.
    uint8_t* Pixels(Window* window, int width, int height);
    int Pitch() const { return pitch_; }
    // True when the pictures go through shared memory.
    bool SharesMemory() const;

    // Puts the width x height picture of Pixels() at (x, y) of the window, converting it on the
    // way when the window's visual needs it. `opaque` sets the fourth byte to 0xff first for
    // visuals that show it. False when nothing could be sent.
    bool Put(Window* window, int x, int y, int width, int height, bool opaque);

private:
    struct Image;

    bool Allocate(Window* window, int width, int height);
    bool PutConverted(Window* window, int x, int y, int width, int height);

    _XDisplay* display_;
    bool shareMemory_;
    std::unique_ptr<Image> image_;
    int pitch_ = 0;
};

}  // namespace korvelin::d3d
