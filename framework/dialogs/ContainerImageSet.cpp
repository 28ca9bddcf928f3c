#include "framework/dialogs/ContainerImageSet.h"

#include "framework/core/CAFWinApp.h"
#include "gdiplus/Gdiplus.h"

namespace {

AFContainerImageSet* g_set = nullptr;

constexpr int kCaptionHeight = 20;

// A caption piece: a vertical gradient with a darker line along the bottom, and the outer edge
// on the left or right piece.
Gdiplus::Bitmap* drawPiece(int width, bool expanded, int edge)
{
    auto* bitmap = new Gdiplus::Bitmap(width, kCaptionHeight, PixelFormat32bppARGB);
    Gdiplus::Graphics g(bitmap);
    const Gdiplus::Color top = expanded ? Gdiplus::Color(255, 236, 242, 250) : Gdiplus::Color(255, 242, 242, 242);
    const Gdiplus::Color bottom = expanded ? Gdiplus::Color(255, 190, 207, 230) : Gdiplus::Color(255, 212, 212, 212);
    Gdiplus::LinearGradientBrush fill(Gdiplus::RectF(0, 0, static_cast<float>(width), kCaptionHeight), top, bottom,
                                      Gdiplus::LinearGradientModeVertical);
    g.FillRectangle(&fill, 0, 0, width, kCaptionHeight);
    Gdiplus::Pen line(expanded ? Gdiplus::Color(255, 130, 150, 180) : Gdiplus::Color(255, 160, 160, 160));
    g.DrawLine(&line, 0, kCaptionHeight - 1, width, kCaptionHeight - 1);
    g.DrawLine(&line, 0, 0, width, 0);
    if (edge < 0) g.DrawLine(&line, 0, 0, 0, kCaptionHeight);
    if (edge > 0) g.DrawLine(&line, width - 1, 0, width - 1, kCaptionHeight);
    return bitmap;
}

// The expand or collapse zone: a triangle pointing right (collapsed band) or down (open band),
// darker while pressed.
Gdiplus::Bitmap* drawArrow(bool down, bool pressed)
{
    auto* bitmap = new Gdiplus::Bitmap(18, kCaptionHeight, PixelFormat32bppARGB);
    Gdiplus::Graphics g(bitmap);
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::SolidBrush brush(pressed ? Gdiplus::Color(255, 20, 40, 80) : Gdiplus::Color(255, 80, 90, 110));
    const Gdiplus::PointF right[] = {{6, 6}, {12, 10}, {6, 14}};
    const Gdiplus::PointF downward[] = {{5, 7}, {13, 7}, {9, 13}};
    g.FillPolygon(&brush, down ? downward : right, 3);
    return bitmap;
}

// A tab scroll arrow: a small triangle pointing left or right; darker while pressed, grey when
// there is no further tab in its direction.
Gdiplus::Bitmap* drawScrollArrow(bool left, bool pressed, bool atEnd)
{
    auto* bitmap = new Gdiplus::Bitmap(12, kCaptionHeight, PixelFormat32bppARGB);
    Gdiplus::Graphics g(bitmap);
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const Gdiplus::Color colour = atEnd     ? Gdiplus::Color(255, 175, 178, 185)
                                  : pressed ? Gdiplus::Color(255, 20, 40, 80)
                                            : Gdiplus::Color(255, 80, 90, 110);
    Gdiplus::SolidBrush brush(colour);
    const Gdiplus::PointF towardsLeft[] = {{8, 5}, {3, 10}, {8, 15}};
    const Gdiplus::PointF towardsRight[] = {{4, 5}, {9, 10}, {4, 15}};
    g.FillPolygon(&brush, left ? towardsLeft : towardsRight, 3);
    return bitmap;
}

// The framework's own picture for a caption image that the program's resources lack.
Gdiplus::Bitmap* defaultImage(UINT id)
{
    switch (id) {
    case 3200: return drawPiece(4, false, -1);
    case 3201: return drawPiece(8, false, 0);
    case 3208: return drawPiece(4, false, 1);
    case 3242: return drawPiece(4, true, -1);
    case 3243: return drawPiece(8, true, 0);
    case 3244: return drawPiece(4, true, 1);
    case 3205: return drawArrow(true, false);
    case 3224: return drawArrow(true, true);
    case 3206: return drawArrow(false, false);
    case 3225: return drawArrow(false, true);
    case 3226: return drawScrollArrow(true, false, false);
    case 3227: return drawScrollArrow(true, true, false);
    case 3228: return drawScrollArrow(true, false, true);
    case 3229: return drawScrollArrow(false, false, false);
    case 3230: return drawScrollArrow(false, true, false);
    case 3231: return drawScrollArrow(false, false, true);
    default: return nullptr;
    }
}

}  // namespace

int AFContainerImageSet::SlotOf(UINT id)
{
    if (id >= 3200 && id <= 3208) return static_cast<int>(id - 3200);
    if (id >= 3211 && id <= 3237) return static_cast<int>(id - 3211 + 9);
    if (id >= 3242 && id <= 3244) return static_cast<int>(id - 3242 + 36);
    if (id == 3248) return 39;
    return -1;
}

AFContainerImageSet::AFContainerImageSet()
{
    for (UINT id = 3200; id <= 3248; ++id) {
        int slot = SlotOf(id);
        if (slot >= 0) m_images[slot] = AFGetImage(id);
    }
    // The expanded caption pieces fall back to the collapsed ones.
    static const UINT fallbacks[][2] = {{3242, 3200}, {3243, 3201}, {3244, 3208}};
    const bool ownPieces = m_images[SlotOf(3200)] != nullptr;
    for (const auto& f : fallbacks) {
        int slot = SlotOf(f[0]);
        if (!m_images[slot] && ownPieces) {
            m_images[slot] = m_images[SlotOf(f[1])];
            m_borrowed[slot] = true;
        }
    }
    // Without the program's pictures the captions draw the framework's own, so that a caption
    // shows where it is and whether its band is open, and a strip of tabs wider than its caption
    // has arrows that reach every tab.
    for (UINT id : {3200u, 3201u, 3208u, 3242u, 3243u, 3244u, 3205u, 3224u, 3206u, 3225u, 3226u, 3227u, 3228u, 3229u,
                    3230u, 3231u}) {
        int slot = SlotOf(id);
        if (!m_images[slot]) m_images[slot] = defaultImage(id);
    }
}

AFContainerImageSet::~AFContainerImageSet()
{
    for (int slot = 0; slot < kCount; ++slot)
        if (!m_borrowed[slot]) delete m_images[slot];
}

AFContainerImageSet* AFContainerImageSet::Acquire()
{
    if (!g_set) g_set = new AFContainerImageSet;
    ++g_set->m_references;
    return g_set;
}

void AFContainerImageSet::Release()
{
    if (--m_references > 0) return;
    if (g_set == this) g_set = nullptr;
    delete this;
}

Gdiplus::Bitmap* AFContainerImageSet::Image(UINT id) const
{
    int slot = SlotOf(id);
    return slot >= 0 ? m_images[slot] : nullptr;
}
