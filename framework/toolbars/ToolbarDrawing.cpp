// How a toolbar turns its elements into pixels: state images composed from icon, frame and
// overlay, hit masks, fonts fitted to the items' text rectangles, one item in its state, and the
// whole bar painted once into a cached bitmap.
#include "framework/toolbars/CAFToolbar.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/toolbars/DrawBitmapClipped.h"
#include "framework/toolbars/TextFields.h"
#include "framework/toolbars/ToolbarManager.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/DC.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/SystemColors.h"
#include "win32/user/Input.h"
#include "win32/user/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace Gdiplus;

namespace {

// Windows gives the same message number to everyone who registers the same string, so windows in
// separately built modules can agree on these messages without a shared constant.
const UINT wmDrawChildBackground = ::RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);
const UINT wmIsDialogImpl = ::RegisterWindowMessageA(AFMSG_ISDIALOGIMPL);

constexpr UINT kDefaultFaceId = 2124;
// CreateFonts uses this height when no item has both a text and a non-empty text rectangle to
// measure.
constexpr int kDefaultTextHeight = 12;
// Beyond this size no text can fit the measuring box, so the search stops there.
constexpr int kLargestTextSize = 2000;
constexpr UINT kSameSizeFontsFeature = 373;
constexpr UINT kEmptyHintFirst = 2172;
constexpr UINT kEmptyHintSecond = 2173;
// The entries follow the order of the enum below, which indexes both this table and m_arrows;
// change the two together.
constexpr UINT kArrowIds[5] = {3349, 3350, 3347, 3348, 3464};
enum { kArrowRight, kArrowLeft, kArrowUp, kArrowDown, kArrowSelector };
constexpr ARGB kDropDownMarkerColor = 0xFF444D6B;
constexpr int kGroupCaptionStrip = 12;

// A missing image counts as zero wide, so callers can do layout arithmetic without testing for
// null first.
int Width(Image* image) { return image ? static_cast<int>(image->GetWidth()) : 0; }
int Height(Image* image) { return image ? static_cast<int>(image->GetHeight()) : 0; }

// A state image from an icon, a frame under it and an overlay over it.
Bitmap* ComposeStateImage(UINT imageId, int x, int y, Bitmap* frame, Bitmap* overlay, int overlayX, int overlayY,
                          bool& owned)
{
    // The flag tells the caller who frees the result. An image passed straight through from the
    // shared store stays false and must not be deleted; a freshly composed bitmap sets it to true
    // at the end.
    owned = false;
    if (!frame && !overlay) return imageId ? AFGetSharedImage(imageId) : nullptr;
    Bitmap* image = imageId ? AFGetSharedImage(imageId) : nullptr;
    // The frame alone decides the size of the result. Without one, the canvas reaches from the
    // origin to the icon's far edge, so a 16 pixel icon at x = 3 gives a width of 19, and an
    // overlay reaching further is cut off.
    const int w = frame ? Width(frame) : Width(image) + x;
    const int h = frame ? Height(frame) : Height(image) + y;
    // This also covers an overlay with neither frame nor icon at offset zero: there is no size to
    // take, so the state simply has no image.
    if (w <= 0 || h <= 0) return nullptr;
    auto* out = new Bitmap(w, h, PixelFormat32bppARGB);
    Graphics g(out);
    // Width and height are given explicitly here and below because GDI+ otherwise scales an image
    // by its stored resolution against that of the target.
    if (frame) g.DrawImage(frame, 0, 0, w, h);
    if (image) {
        int ix = x, iy = y, iw = Width(image), ih = Height(image);
        // An icon wider than its frame is squeezed to leave a margin on both sides: one pixel, or
        // overlayX + 1 with an overlay. With a frame 20 wide and overlayX = 3, the icon becomes 20
        // - 8 = 12 wide and starts at 4, leaving 4 pixels at the right as well.
        if (frame && w < iw) {
            iw = overlay ? w - (2 * overlayX + 2) : w - 2;
            ix = overlay ? overlayX + 1 : 1;
        } else if (frame && x == 0 && iw == 25 && w >= 30 && w <= 32) {
            // An icon of this width with no offset of its own is centred in a slightly wider
            // frame; for a width of 30 the integer division gives 2, for 32 it gives 3.
            ix = (w - 25) / 2;
        }
        // Height is handled independently of width, so an icon that is too large in one direction
        // only is squeezed in that direction and loses its proportions.
        if (frame && h < ih) {
            ih = overlay ? h - (2 * overlayY + 2) : h - 2;
            iy = overlay ? overlayY + 1 : 1;
        }
        // In a very small frame the margins can use up the whole size, for instance 2 - 2 = 0, and
        // then the icon is left out.
        if (iw > 0 && ih > 0) g.DrawImage(image, ix, iy, iw, ih);
    }
    if (overlay) g.DrawImage(overlay, overlayX, overlayY, Width(overlay), Height(overlay));
    owned = true;
    return out;
}

// Leaves lfHeight at zero: CreateFonts fills it in once the fitting size is known, and FitTextSize
// sets its own trial heights on copies.
LOGFONTA MakeLogFont(UINT faceId, int weight)
{
    // The zeroed structure also supplies the terminator of the face name, since the copy below
    // writes at most LF_FACESIZE - 1 characters.
    LOGFONTA lf{};
    CString face;
    AFLoadString(faceId ? faceId : kDefaultFaceId, face);
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    return lf;
}

// A bar font: from its description, else with the stock interface font's face, else with the
// generic sans-serif family.
Font* CreateBarFont(HDC hdc, LOGFONTA lf)
{
    // A GDI+ constructor reports failure through the object's status, not through a null pointer,
    // so a rejected font must be tested for and deleted before the next attempt. GDI+ rejects
    // faces that are not TrueType, for example.
    auto* font = new Font(hdc, &lf);
    if (font->GetLastStatus() == Ok) return font;
    delete font;
    LOGFONTA stock{};
    if (::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock)) {
        // Only the face is replaced; the fitted height, weight and quality carry over to the
        // substitute font.
        std::memcpy(lf.lfFaceName, stock.lfFaceName, LF_FACESIZE);
        font = new Font(hdc, &lf);
        if (font->GetLastStatus() == Ok) return font;
        delete font;
    }
    WCHAR family[LF_FACESIZE] = {};
    FontFamily::GenericSansSerif()->GetFamilyName(family);
    // The family name is wide while LOGFONTA holds single bytes, so characters above 0xFF become
    // question marks. The zeros after the name are copied too and end the string.
    for (int i = 0; i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = static_cast<char>(family[i] < 0x100 ? family[i] : '?');
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return new Font(hdc, &lf);
}

// GetKeyState returns a negative value while a key is down, and it reflects the input messages
// this thread has already taken from its queue, so the answer matches the message being handled.
bool MouseButtonDown()
{
    return (::GetKeyState(VK_LBUTTON) < 0) || (::GetKeyState(VK_RBUTTON) < 0) || (::GetKeyState(VK_MBUTTON) < 0);
}

}  // namespace

// --- State images ----------------------------------------------------------------------------

const AFToolbarImageSetCache* CAFToolbar::FindImageSet(uint32_t setId, bool overlay)
{
    // Frame sets and overlay sets are numbered separately, so the overlay flag is part of the key.
    // On a miss the toolbar resource is loaded and the set found there is kept for later calls; a
    // set that is not found is not remembered and is searched for again next time.
    for (const auto& set : m_imageSets)
        if (set->setId == setId && set->overlay == overlay) return set.get();
    AFToolbarDefinition definition;
    if (!AFLoadToolbarResource(m_resourceId, m_alternativeId, definition)) return nullptr;
    auto cache = std::make_unique<AFToolbarImageSetCache>();
    cache->setId = static_cast<uint16_t>(setId);
    cache->overlay = overlay;
    bool found = false;
    if (overlay) {
        for (const AFToolbarOverlaySetDef& set : definition.overlaySets) {
            if (set.setId != setId) continue;
            cache->overlays = set;
            // These images belong to the cache entry, whose destructor deletes them, unlike those
            // from AFGetSharedImage elsewhere in this file.
            for (int s = 0; s < AFTB_STATE_COUNT; ++s) cache->images[s] = AFGetImage(set.images[s].imageId);
            found = true;
            break;
        }
    } else {
        for (const AFToolbarFrameSetDef& set : definition.frameSets) {
            if (set.setId != setId) continue;
            cache->frames = set;
            for (int s = 0; s < AFTB_STATE_COUNT; ++s) cache->images[s] = AFGetImage(set.imageIds[s]);
            found = true;
            break;
        }
    }
    if (!found) return nullptr;
    m_imageSets.push_back(std::move(cache));
    // Growing the vector moves the owning pointers but not the entries they point to, so pointers
    // returned earlier stay valid.
    return m_imageSets.back().get();
}

// Composed item images survive this, because ComposeStateImage draws the pixels of frames and
// overlays into a new bitmap and keeps no reference to them.
AFToolbarImageSetCache::~AFToolbarImageSetCache()
{
    for (Bitmap*& image : images) {
        delete image;
        image = nullptr;
    }
}

// Rebuilds the item's image for each state, then derives its size and, where needed, its hit mask
// from the normal one. A non-zero overrideImageId replaces the icon in all states, while offsets,
// frames and overlays still come from the item's own definition.
void CAFToolbar::BuildStateImages(AFToolbarItem& item, UINT overrideImageId)
{
    item.FreeStateImages();
    CAFToolBarManager* manager = AFGetToolBarManager();
    // States for which a set supplies no image stay null and are composed without that layer.
    Bitmap* frames[AFTB_STATE_COUNT] = {};
    Bitmap* overlays[AFTB_STATE_COUNT] = {};
    AFToolbarOverlaySetDef overlayDef;
    if (item.frameSetId) {
        AFToolbarFrameSetDef def;
        std::vector<Bitmap*> images;
        // The manager is asked first, with the item's own resource id. Only if it does not have
        // the set is this toolbar's definition searched through FindImageSet.
        if (manager->GetFrameSet(item.resourceId, item.frameSetId, def, images)) {
            for (size_t s = 0; s < images.size() && s < AFTB_STATE_COUNT; ++s) frames[s] = images[s];
        } else if (const AFToolbarImageSetCache* set = FindImageSet(item.frameSetId, false)) {
            std::copy(set->images, set->images + AFTB_STATE_COUNT, frames);
        }
    }
    if (item.overlaySetId) {
        std::vector<Bitmap*> images;
        if (manager->GetOverlaySet(item.resourceId, item.overlaySetId, overlayDef, images)) {
            for (size_t s = 0; s < images.size() && s < AFTB_STATE_COUNT; ++s) overlays[s] = images[s];
        } else if (const AFToolbarImageSetCache* set = FindImageSet(item.overlaySetId, true)) {
            // The overlay definition has to come from the same source as the images, because it
            // holds the per-state offsets that the composition below uses.
            overlayDef = set->overlays;
            std::copy(set->images, set->images + AFTB_STATE_COUNT, overlays);
        }
    }
    for (int s = 0; s < AFTB_STATE_COUNT; ++s) {
        const UINT id = overrideImageId ? overrideImageId : item.stateImages[s].imageId;
        bool owned = false;
        item.images[s] = ComposeStateImage(id, item.stateImages[s].x, item.stateImages[s].y, frames[s], overlays[s],
                                           overlayDef.images[s].x, overlayDef.images[s].y, owned);
        // The flag is stored for each state, since one item can mix shared icons with composed
        // bitmaps and only the latter may be deleted with it.
        item.owned[s] = owned;
    }
    // The normal image sets the item's size for all states. PaintItem draws whichever state image
    // it picks at this width and height, so an image of another size is stretched.
    Bitmap* normal = item.images[AFTBST_NORMAL];
    if (normal) {
        item.width = Width(normal);
        item.height = Height(normal);
    } else {
        // An item without a normal image takes its size from the hit rectangle, so it still
        // occupies space in layout, visibility tests and group frames.
        item.width = item.hitRect.right - item.hitRect.left;
        item.height = item.hitRect.bottom - item.hitRect.top;
    }
    // The mask is built only when the definition gives no hit rectangle; the clickable shape is
    // then that of the normal image.
    if (::IsRectEmpty(&item.hitRect) && normal) {
        const int w = Width(normal), h = Height(normal);
        // One byte holds eight pixels lying below one another, so the height is rounded up to
        // whole bytes: an image of 20 by 22 needs 20 * 3 = 60 bytes. The pixel at x = 5, y = 10 is
        // bit 2 of byte 1 * 20 + 5 = 25. Code reading the mask must use the same layout.
        item.hitMask.assign(static_cast<size_t>(w) * ((h + 7) / 8), 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Color c;
                // Pixels with an alpha of 0 to 2 count as outside, so practically invisible edges
                // do not react to the mouse.
                if (normal->GetPixel(x, y, &c) == Ok && c.GetA() >= 3)
                    item.hitMask[static_cast<size_t>(y / 8) * w + x] |= static_cast<uint8_t>(1u << (y % 8));
            }
        }
    }
}

// --- Fonts -----------------------------------------------------------------------------------

int CAFToolbar::FitTextSize(AFToolbarItem& item, const LOGFONTA& base, HDC hdc)
{
    // Finds the largest tried font size whose text stays inside the item's text rectangle. The
    // size climbs by ten until the text is too big, then swings back and forth around the limit in
    // ever smaller steps.
    const int rectW = item.textRect.right - item.textRect.left;
    const int rectH = item.textRect.bottom - item.textRect.top;
    Graphics graphics(hdc);
    // The box is far larger than a toolbar text needs, so that the text is measured at its natural
    // extent and not wrapped or cut to the item's rectangle.
    const RectF box(0, 0, 20000, 2000);
    // This value is also the answer when none of the tried sizes fits.
    int best = 10;
    int size = 10;
    int step = 10;
    while (size > 0 && size <= kLargestTextSize) {
        LOGFONTA lf = base;
        // A negative height asks for the character height rather than the height of the whole line
        // cell.
        lf.lfHeight = -size;
        Font font(hdc, &lf);
        // A size at which the font cannot be created is passed over: the step stays as it is and
        // the search goes on from the next size.
        if (font.GetLastStatus() == Ok) {
            RectF bounds;
            if (graphics.MeasureString(item.text, item.textLength, &font, box, m_stringFormat, &bounds) != Ok) break;
            // The comparison is strict, so a text exactly as wide or as high as the rectangle
            // counts as too big.
            const bool fits = std::lround(bounds.Width) < rectW && std::lround(bounds.Height) < rectH;
            if (fits) {
                best = size;
                // Suppose 24 is the largest size that fits. The search tries 10, 20 and 30, turns
                // to -5 and tries 25 and 20, turns to +2 and tries 22, 24 and 26, turns to -1 and
                // tries 25 and 24, then +1 and 25 again. There 1 / 2 gives a step of zero, which
                // ends the loop with 24.
                if (step < -1) step = -step / 2;
                else if (step < 0) step = 1;
            } else if (step > 0) {
                step = -(step / 2);
            }
        }
        size += step;
        if (step == 0) break;
    }
    return best;
}

// Fills in missing item texts, then creates one primary and one secondary font for the whole bar.
// PaintItem uses the secondary font for checked or pressed items and the primary font for the
// others.
void CAFToolbar::CreateFonts(HDC hdc)
{
    delete m_primaryFont;
    delete m_secondaryFont;
    m_primaryFont = m_secondaryFont = nullptr;
    for (auto& item : m_items) {
        // Only items that reserve a text rectangle but have no text get one here, from the
        // command's string resource. Since the text is then set, later calls leave it alone.
        if (item->text || ::IsRectEmpty(&item->textRect)) continue;
        CString command, field;
        AFLoadString(item->commandId, command);
        item->SetText(AFGetTextField(command, 2, field) ? static_cast<LPCSTR>(field) : "???");
    }
    LOGFONTA fonts[2] = {MakeLogFont(m_primaryFaceId, m_primaryWeight), MakeLogFont(m_secondaryFaceId, m_secondaryWeight)};
    for (LOGFONTA& lf : fonts) {
        // All items are measured with both fonts, because an item changes font when it is checked.
        // The smallest result wins, so that one size suits the whole bar; zero means nothing has
        // been measured yet.
        int smallest = 0;
        for (auto& item : m_items) {
            if (!item->text || ::IsRectEmpty(&item->textRect)) continue;
            const int size = FitTextSize(*item, lf, hdc);
            smallest = smallest == 0 ? size : std::min(smallest, size);
        }
        lf.lfHeight = -(smallest ? smallest : kDefaultTextHeight);
    }
    // The feature is asked for once, on the first call, and the answer holds for the life of the
    // process.
    static const bool sameSize = AFIsFeatureEnabled(kSameSizeFontsFeature);
    // With the same face in both roles the larger size is taken for both, so that text does not
    // change size when an item is checked. Heights are negative here, hence the absolute values:
    // -11 and -13 both become -13.
    if (sameSize && m_primaryFaceId == m_secondaryFaceId && fonts[0].lfHeight != fonts[1].lfHeight) {
        if (std::abs(fonts[0].lfHeight) < std::abs(fonts[1].lfHeight)) fonts[0].lfHeight = fonts[1].lfHeight;
        else fonts[1].lfHeight = fonts[0].lfHeight;
    }
    m_primaryFont = CreateBarFont(hdc, fonts[0]);
    m_secondaryFont = CreateBarFont(hdc, fonts[1]);
}

// --- One item --------------------------------------------------------------------------------

void CAFToolbar::PaintItem(AFToolbarItem& item, Graphics& graphics, Font* primaryFont, SolidBrush* textBrush,
                           Font* secondaryFont, SolidBrush* checkedTextBrush, SolidBrush* disabledTextBrush,
                           StringFormat* format, int offsetX, int offsetY, UINT hotCommand, const RECT* fitRect)
{
    // Picks the state and its image, then draws image, text and drop-down marker in that order.
    // offsetX and offsetY are added to the item's position, and fitRect, if given, limits the size
    // of the image.
    if (item.flags & AFTBI_HIDDEN) return;
    const bool checkedOrPressed = (item.flags & (AFTBI_CHECKED | AFTBI_PRESSED)) != 0;
    const bool disabled = (item.flags & AFTBI_DISABLED) != 0;
    // Zero means that no command is hot, so items whose own command id is zero must not match it.
    bool hot = hotCommand != 0 && item.commandId == hotCommand;
    bool held = false;
    // A mouse button held over the hot item replaces the hot look by a pressed one; the two
    // exclude each other from here on.
    if (hot && MouseButtonDown()) {
        held = true;
        hot = false;
    }
    int state;
    // Disabled comes before hot and held, so a disabled item does not react visibly to the mouse.
    if (disabled) {
        state = checkedOrPressed ? AFTBST_CHECKED_DISABLED : AFTBST_DISABLED;
        if (!item.HasImage(state)) state = AFTBST_DISABLED;
    } else if (hot) {
        state = checkedOrPressed ? AFTBST_CHECKED_HOT : AFTBST_HOT;
        // Without a hot image the item keeps its resting look, and a checked item stays
        // recognisable as checked instead of dropping straight to the normal image.
        if (!item.HasImage(state)) state = checkedOrPressed ? AFTBST_CHECKED : AFTBST_NORMAL;
    } else if (held) {
        state = (item.lastState == AFTBST_HOT || item.lastState == AFTBST_NORMAL) ? AFTBST_PRESSED : AFTBST_CHECKED_PRESSED;
    } else {
        state = checkedOrPressed ? AFTBST_CHECKED : AFTBST_NORMAL;
    }
    // The last resort for all branches: a toolbar need define no more than the normal image.
    if (!item.HasImage(state)) state = AFTBST_NORMAL;
    // Stored after the fallbacks, so it names the state finally chosen; the held branch above
    // reads it at the next paint.
    item.lastState = state;

    int x = item.x + offsetX, y = item.y + offsetY, w = item.width, h = item.height;
    // The image is only ever shrunk, never enlarged, and keeps its proportions. An image of 40 by
    // 20 in a space of 30 by 20 has factors 0.75 and 1, becomes 30 by 15, and is moved down by (20
    // - 15) / 2 = 2 pixels. If it already fits, the position from the offsets remains.
    if (fitRect) {
        const int fitW = fitRect->right - fitRect->left, fitH = fitRect->bottom - fitRect->top;
        if (w > 0 && h > 0 && (w > fitW || h > fitH)) {
            const double sx = static_cast<double>(fitW) / w, sy = static_cast<double>(fitH) / h;
            const double scale = std::min(sx, sy);
            w = static_cast<int>(w * scale + 0.5);
            h = static_cast<int>(h * scale + 0.5);
            x = fitRect->left;
            y = fitRect->top;
            if (sx < sy) y += (fitH - h) / 2;
            else x += (fitW - w) / 2;
        }
    }
    if (Bitmap* image = item.images[state]) graphics.DrawImage(image, x, y, w, h);

    if (item.text) {
        Font* font = checkedOrPressed ? secondaryFont : primaryFont;
        SolidBrush* brush = disabled ? disabledTextBrush : checkedOrPressed ? checkedTextBrush : textBrush;
        if (font && brush) {
            // The alignment is set on a copy, because the format passed in is shared by all items
            // of the bar.
            StringFormat itemFormat(format);
            if (item.flags & AFTBI_TEXTNEAR) itemFormat.SetAlignment(StringAlignmentNear);
            else if (item.flags & AFTBI_TEXTFAR) itemFormat.SetAlignment(StringAlignmentFar);
            else itemFormat.SetAlignment(StringAlignmentCenter);
            // The text moves together with the picture of a pushed-in button, by the distance
            // given for the item.
            const int shiftX = checkedOrPressed ? item.textShiftX : 0, shiftY = checkedOrPressed ? item.textShiftY : 0;
            const RectF layout(static_cast<REAL>(item.textRect.left + item.x + offsetX + shiftX),
                               static_cast<REAL>(item.textRect.top + item.y + offsetY + shiftY),
                               static_cast<REAL>(item.textRect.right - item.textRect.left + 1),
                               static_cast<REAL>(item.textRect.bottom - item.textRect.top + 1));
            graphics.DrawString(item.text, item.textLength, font, layout, &itemFormat, brush);
        }
    }

    if (item.dropDown) {
        const ARGB color = disabled ? LightenArgb(kDropDownMarkerColor) : kDropDownMarkerColor;
        SolidBrush marker{Color(color)};
        const int right = x + w, bottom = y + h;
        // A small triangle in the lower right corner. For an image from 0, 0 to 40, 30 the corners
        // are (32, 28), (38, 28) and (38, 22).
        const Point corners[3] = {Point(right - 8, bottom - 2), Point(right - 2, bottom - 2), Point(right - 2, bottom - 8)};
        graphics.FillPolygon(&marker, corners, 3);
    }
}

// --- The bar ---------------------------------------------------------------------------------

void CAFToolbar::DropCachedBitmaps()
{
    // The null pointers matter as much as the freed memory: they tell OnPrintClient,
    // OnDrawChildBackground and PaintClientBackground that the pictures must be made anew.
    delete m_backgroundCache;
    delete m_barCache;
    m_backgroundCache = m_barCache = nullptr;
}

// Nothing is painted here. The window is marked for painting without erasing, and the next paint
// rebuilds both bitmaps.
void CAFToolbar::InvalidateBackground()
{
    DropCachedBitmaps();
    if (m_hWnd) Invalidate(FALSE);
}

// To be called when items move, change size or are shown or hidden; the rectangles themselves are
// recomputed by the next PaintGroups.
void CAFToolbar::InvalidateGroups()
{
    for (AFToolbarGroup& group : m_groups) group.valid = false;
}

void CAFToolbar::LoadArrowImages()
{
    if (m_arrowsLoaded) return;
    // Set before loading, so an arrow that cannot be loaded stays null and is not requested again
    // at each paint. Code using the arrows must therefore cope with null.
    m_arrowsLoaded = true;
    for (int i = 0; i < 5; ++i) m_arrows[i] = AFGetSharedImage(kArrowIds[i]);
}

// Translates a position in the unwrapped bar into its row, or its column in a vertical bar. The
// cuts must be in ascending order. With cuts at 200 and 390, an item starting at 250 in a
// horizontal bar lies in row 1 and moves by -200 and one design height, to x = 50. An item
// starting exactly at a cut opens the new row.
CPoint CAFToolbar::WrapOffset(const RECT& designRect) const
{
    if (m_cuts.empty()) return CPoint(0, 0);
    const LONG start = IsHorizontal() ? designRect.left : designRect.top;
    int row = 0;
    while (row < static_cast<int>(m_cuts.size()) && m_cuts[row] <= start) ++row;
    const int cut = row > 0 ? m_cuts[row - 1] : 0;
    if (IsHorizontal()) return CPoint(-cut, row * m_designHeight);
    return CPoint(row * m_designWidth, -cut);
}

void CAFToolbar::UpdateGroupRects()
{
    // Recomputes only groups marked invalid. A group's rectangle encloses all shown items whose
    // command belongs to it, including several items with the same command.
    for (AFToolbarGroup& group : m_groups) {
        if (group.valid) continue;
        group.valid = true;
        group.visible = false;
        CRect u;
        for (uint32_t command : group.commandIds) {
            for (auto& item : m_items) {
                if (item->commandId != command || !IsItemShown(*item, m_mode)) continue;
                CRect r(item->x, item->y, item->x + item->width, item->y + item->height);
                // The wrap shift is applied before joining, so the frame matches the places where
                // PaintItemIfVisible draws the items; a group split over two rows gets one frame
                // around both parts.
                r.OffsetRect(WrapOffset(r));
                if (!group.visible) u = r;
                else u.UnionRect(&u, &r);
                group.visible = true;
            }
        }
        group.unionRect = u;
        // The caption strip lies outside the items, to the left of a vertical bar's group and
        // above it otherwise, so the layout has to leave that room free.
        if (m_orientation == AFTB_VERTICAL) group.captionRect = RECT{u.left - kGroupCaptionStrip, u.top, u.left, u.bottom};
        else group.captionRect = RECT{u.left, u.top - kGroupCaptionStrip, u.right, u.top};
    }
}

void CAFToolbar::PaintGroups(Graphics& graphics)
{
    UpdateGroupRects();
    for (AFToolbarGroup& group : m_groups) {
        // A group whose items are all hidden or filtered out has no meaningful rectangle and gets
        // neither frame nor caption.
        if (!group.visible) continue;
        const CRect u(group.unionRect);
        Pen pen{Color(group.frameColor), static_cast<REAL>(group.penWidth)};
        graphics.DrawRectangle(&pen, static_cast<INT>(u.left), static_cast<INT>(u.top), static_cast<INT>(u.Width()),
                               static_cast<INT>(u.Height()));
        WideText caption;
        caption.FromAnsi(group.caption);
        if (!caption.text) continue;
        Font font(L"Arial", 8.0f);
        SolidBrush box{Color(group.frameColor)};
        SolidBrush white{Color(0xFFFFFFFF)};
        RectF measured;
        StringFormat format;
        graphics.MeasureString(caption.text, caption.length, &font, PointF(0, 0), &format, &measured);
        if (m_orientation == AFTB_VERTICAL) {
            // Rotated text, read from bottom to top, ending at the strip's bottom.
            Matrix saved;
            graphics.GetTransform(&saved);
            // The origin moves to the lower left corner of the strip and the axes turn, so that
            // local x runs upwards and local y to the right. Far alignment therefore places the
            // end of the text at the top: in a strip from y = 10 to 110, a text 40 long has its
            // box from local 60 to 100, which is y = 50 up to 10.
            graphics.TranslateTransform(static_cast<REAL>(group.captionRect.left), static_cast<REAL>(group.captionRect.bottom));
            graphics.RotateTransform(-90.0f);
            const RectF area(0, 0, static_cast<REAL>(group.captionRect.bottom - group.captionRect.top), measured.Height);
            StringFormat far;
            far.SetAlignment(StringAlignmentFar);
            graphics.FillRectangle(&box, RectF(area.Width - measured.Width, 0, measured.Width, measured.Height));
            graphics.DrawString(caption.text, caption.length, &font, area, &far, &white);
            // Without this the frames of the following groups and the items themselves would be
            // drawn rotated.
            graphics.SetTransform(&saved);
        } else {
            const PointF origin(static_cast<REAL>(group.captionRect.left), static_cast<REAL>(group.captionRect.top));
            graphics.FillRectangle(&box, RectF(origin.X, origin.Y, measured.Width, measured.Height));
            graphics.DrawString(caption.text, caption.length, &font, origin, &white);
        }
    }
}

// Keeps what lies behind the bar in a bitmap of its own, so that repainting the items does not ask
// the parent again. It is rebuilt when the client size changes or DropCachedBitmaps has removed
// it.
void CAFToolbar::PaintClientBackground(Graphics& graphics, const CRect& client)
{
    const DWORD style = GetStyle();
    if (!m_backgroundCache || static_cast<int>(m_backgroundCache->GetWidth()) != client.Width() ||
        static_cast<int>(m_backgroundCache->GetHeight()) != client.Height()) {
        delete m_backgroundCache;
        m_backgroundCache = new Bitmap(client.Width(), client.Height(), PixelFormat32bppARGB);
        Graphics cache(m_backgroundCache);
        // The style is checked first because GetParent returns the owner for a popup window, and
        // an owner is not what lies behind the bar.
        HWND parent = (style & WS_CHILD) ? ::GetParent(m_hWnd) : nullptr;
        HWND painter = nullptr;
        if (parent) {
            // A framework dialog that holds the bar paints its background for it; else a parent
            // that offers to paint its children's backgrounds.
            HWND dialog = reinterpret_cast<HWND>(::SendMessageA(parent, wmIsDialogImpl, 0, 0));
            // The reply is used as a window handle only after IsWindow confirms it. Otherwise the
            // paint message with two null parameters serves as a question, and a non-zero reply
            // means yes; OnDrawChildBackground below answers it in the same way.
            if (dialog && ::IsWindow(dialog)) painter = dialog;
            else if (::SendMessageA(parent, wmDrawChildBackground, 0, 0) != 0) painter = parent;
        }
        if (painter) {
            // The painter draws in its own client coordinates, and this shift brings its drawing
            // to the right place in our bitmap for as long as the object lives.
            ScopedWindowTransform shift(&cache, m_hWnd, painter);
            CRect screen = client;
            // The rectangle travels in screen coordinates, which the receiver can convert to its
            // own. It and the Graphics are locals passed by address, which works because
            // SendMessage returns only after the message is handled, and only within one process.
            ClientToScreen(&screen);
            ::SendMessageA(painter, wmDrawChildBackground, reinterpret_cast<WPARAM>(&cache),
                           reinterpret_cast<LPARAM>(&screen));
        } else if (!(style & AFTBS_SELECTOR)) {
            // Used when no window paints for us. A selector bar is skipped here, so its new bitmap
            // stays transparent.
            cache.Clear(Color(ColorRefToArgb(::GetSysColor(COLOR_BTNFACE))));
        }
    }
    // The background stays where the window is; the bar's picture scrolls over it.
    graphics.DrawImage(m_backgroundCache, m_scrollX, m_scrollY, client.Width(), client.Height());
}

// Builds tiles, end pieces and gradients in window coordinates on a separate layer, then places
// the layer by the scroll offset. In picture mode the placeholders of the controls are added on
// top. The caller makes sure that m_currentBackground is not negative.
void CAFToolbar::PaintBackgroundImages(Graphics& graphics, const CRect& client)
{
    const int W = client.Width(), H = client.Height();
    if (W <= 0 || H <= 0) return;
    Bitmap layer(W, H, PixelFormat32bppARGB);
    {
        Graphics g(&layer);
        const AFToolbarBackgroundSet& set = m_backgrounds[m_currentBackground];
        const int tw = Width(set.tile), th = Height(set.tile);
        // The tile provides the fallback step for the loops, so without a usable one the start and
        // end images are not drawn either.
        if (tw > 0 && th > 0) {
            const bool horizontal = m_orientation != AFTB_VERTICAL;
            for (int y = 0, row = 0; y < H; ++row) {
                int rowHeight = 0;
                for (int x = 0; x < W;) {
                    Bitmap* image = set.tile;
                    // In a horizontal bar the start image replaces the first tile of each row; in
                    // a vertical bar it fills the whole first row.
                    if (set.start && ((horizontal && x == 0) || (!horizontal && row == 0))) image = set.start;
                    const int iw = Width(image), ih = Height(image);
                    g.DrawImage(image, x, y, iw, ih);
                    rowHeight = ih;
                    // The fallback to the tile's size keeps the loop moving when the start image
                    // has no width; the row height below is protected in the same way.
                    x += iw > 0 ? iw : tw;
                }
                // The end image is aligned with the right edge and covers part of the tiles
                // already drawn there.
                if (horizontal && set.end) g.DrawImage(set.end, W - Width(set.end), y, Width(set.end), Height(set.end));
                y += rowHeight > 0 ? rowHeight : th;
            }
            if (!horizontal && set.end) {
                const int ew = Width(set.end), eh = Height(set.end);
                for (int x = 0; x < W && ew > 0; x += ew) g.DrawImage(set.end, x, H - eh, ew, eh);
            }
        }
        for (const AFToolbarGradientDef& gradient : m_gradients) {
            // Gradients are laid over the tiles in the order of their definition, so a translucent
            // one lets the tiles show through.
            if (!IsVisibleInMode(gradient.modeMask, m_mode)) continue;
            const Rect area(gradient.insetLeft, gradient.insetTop, W - gradient.insetLeft - gradient.insetRight,
                            H - gradient.insetTop - gradient.insetBottom);
            // Insets can exceed a small window, and GDI+ cannot build a gradient brush for an
            // empty rectangle.
            if (area.Width <= 0 || area.Height <= 0) continue;
            // Depending on the flag the same field holds either an ARGB value or the index of a
            // system colour, which is looked up at each paint.
            const ARGB c1 = (gradient.colorFlags & AFTBG_COLOR1_SYSCOLOR)
                                ? ColorRefToArgb(::GetSysColor(static_cast<int>(gradient.color1)))
                                : gradient.color1;
            const ARGB c2 = (gradient.colorFlags & AFTBG_COLOR2_SYSCOLOR)
                                ? ColorRefToArgb(::GetSysColor(static_cast<int>(gradient.color2)))
                                : gradient.color2;
            // Horizontal is also the result for direction values other than 1, 2 and 3.
            LinearGradientMode mode = LinearGradientModeHorizontal;
            if (gradient.direction == 1) mode = LinearGradientModeVertical;
            else if (gradient.direction == 2) mode = LinearGradientModeForwardDiagonal;
            else if (gradient.direction == 3) mode = LinearGradientModeBackwardDiagonal;
            LinearGradientBrush brush(area, Color(c1), Color(c2), mode);
            const PixelOffsetMode pixelOffset = g.GetPixelOffsetMode();
            const SmoothingMode smoothing = g.GetSmoothingMode();
            const InterpolationMode interpolation = g.GetInterpolationMode();
            g.SetPixelOffsetMode(PixelOffsetModeHighQuality);
            g.SetSmoothingMode(SmoothingModeHighQuality);
            g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
            g.FillRectangle(&brush, area);
            g.SetPixelOffsetMode(pixelOffset);
            g.SetSmoothingMode(smoothing);
            g.SetInterpolationMode(interpolation);
        }
    }
    // Like the client background, the layer stays where the window is while the items scroll.
    graphics.DrawImage(&layer, m_scrollX, m_scrollY, W, H);
    if (!m_pictureMode) return;
    const uint32_t mode = AFGetToolBarManager()->GetMode();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const AFToolbarControlSlot& slot = m_slots[i];
        if (!slot.placeholder || !IsVisibleInMode(slot.modeMask, mode)) continue;
        // The control being dragged is left out of its old place, as IsDragged does for items.
        if (m_dragKind == AFTB_ELEMENT_CONTROL && m_dragIndex == static_cast<int>(i)) continue;
        CRect r(slot.rect);
        r.OffsetRect(WrapOffset(r));
        graphics.DrawImage(slot.placeholder, static_cast<INT>(r.left), static_cast<INT>(r.top), Width(slot.placeholder),
                           Height(slot.placeholder));
    }
}

bool CAFToolbar::IsDragged(int index) const
{
    if (!m_pictureMode || m_dragKind != AFTB_ELEMENT_ITEM || m_dragIndex < 0 || m_dragIndex >= GetItemCount()) return false;
    if (index == m_dragIndex) return true;
    // A dragged block takes its members along.
    const AFToolbarItem& dragged = *m_items[m_dragIndex];
    const AFToolbarItem& item = *m_items[index];
    if (dragged.memberIndex < 0 || item.memberIndex < 0) return false;
    // An index minus its member number gives the start of its block. If item 7 is dragged as
    // member 2, its block starts at 5, and item 6 as member 1 gives 5 too, so it belongs to the
    // same block and is hidden along with it.
    return index - item.memberIndex == m_dragIndex - dragged.memberIndex;
}

// Paints one item if it lies in the visible part; notes its start and an overflow.
void CAFToolbar::PaintItemIfVisible(Graphics& graphics, int index, Overflow& overflow)
{
    AFToolbarItem& item = *m_items[index];
    if (IsDragged(index)) return;
    CRect r(item.x, item.y, item.x + item.width, item.y + item.height);
    const CPoint shift = WrapOffset(r);
    // In a wrapping bar all items are painted, and items anchored at the end do not scroll out of
    // view; neither kind takes part in the overflow calculation.
    if (!(GetStyle() & AFTBS_WRAP) && !(item.flags & AFTBI_ENDANCHORED)) {
        const bool horizontal = m_orientation != AFTB_VERTICAL;
        const int scroll = horizontal ? m_scrollX : m_scrollY;
        const int start = (horizontal ? item.x : item.y) - scroll;
        const int end = start + (horizontal ? item.width : item.height);
        // Noted before the visibility test, so that items outside the window count too. With a
        // scroll of 50 and a visible extent of 280, an item at 300 that is 40 wide runs from 250
        // to 290: it turns the overflow on and is still painted.
        overflow.largestStart = std::max(overflow.largestStart, start);
        if (end > m_visibleExtent) overflow.on = true;
        if (end <= 0 || start >= m_visibleExtent) return;
    }
    PaintItem(item, graphics, m_primaryFont, m_textBrushA, m_secondaryFont, m_textBrushB, m_disabledTextBrush,
              m_stringFormat, shift.x, shift.y, m_hotCommand, nullptr);
}

void CAFToolbar::PaintSeparators(Graphics& graphics)
{
    const uint32_t mode = AFGetToolBarManager()->GetMode();
    const bool wrap = (GetStyle() & AFTBS_WRAP) != 0;
    const bool horizontal = m_orientation != AFTB_VERTICAL;
    for (size_t i = 0; i < m_separators.size(); ++i) {
        const AFToolbarSeparator& sep = m_separators[i];
        if (!IsVisibleInMode(sep.modeMask, mode) || sep.collapsed) continue;
        if (m_pictureMode && m_dragKind == AFTB_ELEMENT_SEPARATOR && m_dragIndex == static_cast<int>(i)) continue;
        // The rectangle is in unwrapped bar coordinates, like the items' positions, so the same
        // scroll test and wrap shift apply to it.
        const RectF r = SeparatorRect(static_cast<int>(i));
        if (!wrap) {
            const float scroll = static_cast<float>(horizontal ? m_scrollX : m_scrollY);
            const float start = (horizontal ? r.X : r.Y) - scroll;
            const float end = start + (horizontal ? r.Width : r.Height);
            if (end <= 0 || start >= m_visibleExtent) continue;
        }
        const CPoint shift = WrapOffset(CRect(static_cast<int>(r.X), static_cast<int>(r.Y), static_cast<int>(r.GetRight()),
                                              static_cast<int>(r.GetBottom())));
        const RectF at(r.X + shift.x, r.Y + shift.y, r.Width, r.Height);
        if (sep.image) {
            // An image of this kind is turned by a quarter when the bar stands in the other
            // orientation than it was designed for; other images are stretched into the rectangle
            // instead.
            if (m_orientation != m_designOrientation && sep.kind == 2) {
                const int tw = static_cast<int>(r.Width), th = static_cast<int>(r.Height);
                if (tw <= 0 || th <= 0) continue;
                Bitmap turned(tw, th, PixelFormat32bppARGB);
                {
                    Graphics t(&turned);
                    // The matrix maps x, y to y, width - x, a quarter turn anticlockwise. For an
                    // image of 40 by 4, the corner 0, 0 goes to 0, 40 and the corner 40, 4 goes to
                    // 4, 0, so the result is 4 wide and 40 high.
                    Matrix rotation(0, -1, 1, 0, 0, static_cast<REAL>(Width(sep.image)));
                    t.SetTransform(&rotation);
                    t.DrawImage(sep.image, 0, 0, Width(sep.image), Height(sep.image));
                }
                graphics.DrawImage(&turned, at);
            } else {
                graphics.DrawImage(sep.image, at);
            }
        } else if (m_pictureMode) {
            // A separator without an image is plain empty space; picture mode outlines it to make
            // it visible.
            Pen outline{Color(0xFF000000), 1.0f};
            graphics.DrawRectangle(&outline, at);
        }
    }
}

void CAFToolbar::PaintBar()
{
    // A bar scrolled further than its end needs scrolls back and paints anew.
    const int back = PaintBarOnce();
    // The result is the distance to scroll, negative towards the start, or zero when the picture
    // is final. The second pass runs only if scrolling has dropped the picture, and its result is
    // ignored, so at most two passes take place here.
    if (back != 0) {
        ScrollBy(back);
        if (!m_barCache) PaintBarOnce();
    }
}

// Paints the bar from its origin into m_barCache and sets the rectangles of the arrow buttons. A
// non-zero return means the scroll position is wrong and the picture just painted should be
// replaced.
int CAFToolbar::PaintBarOnce()
{
    CRect client;
    GetClientRect(&client);
    const DWORD style = GetStyle();
    const bool selector = (style & AFTBS_SELECTOR) != 0;
    const bool autoWrap = (m_definitionFlags & AFTB_AUTOLAYOUT) && (style & AFTBS_WRAP);
    if (((m_scrollX || m_scrollY) && !(autoWrap && IsWrapped())) || selector) LoadArrowImages();
    if (selector && m_currentItem < 0) {
        // The states first: their changes drop the cached pictures.
        UpdateItemsCmdUI(GetCommandTarget(), FALSE);
        for (int i = 0; i < GetItemCount(); ++i) {
            if (IsItemShown(*m_items[i], m_mode) && (m_items[i]->flags & AFTBI_PRESSED)) {
                m_currentItem = i;
                break;
            }
        }
    }
    // The bitmap starts at the beginning of the bar and not at the window's left edge, so items
    // are painted at their unscrolled positions. A window 300 wide that is scrolled by 120 needs
    // 420 pixels; OnPrintClient shows the last 300.
    const int cw = client.Width() + m_scrollX, ch = client.Height() + m_scrollY;
    // No picture is made for an empty client area, and callers must still test m_barCache
    // afterwards.
    if (cw <= 0 || ch <= 0) return 0;
    delete m_barCache;
    m_barCache = new Bitmap(cw, ch, PixelFormat32bppARGB);
    // Cleared first, so that a button whose arrow is not drawn in this pass leaves no clickable
    // area behind.
    m_backButton.SetRectEmpty();
    m_forwardButton.SetRectEmpty();
    Graphics graphics(m_barCache);

    if (selector) {
        // A selector shows just its current item, with an arrow beside it if there is more than
        // one to choose from.
        if (m_currentItem >= 0 && m_currentItem < GetItemCount()) {
            SolidBrush window{Color(ColorRefToArgb(::GetSysColor(COLOR_WINDOW)))};
            graphics.FillRectangle(&window, Rect(0, 0, cw, ch));
            int visible = 0;
            for (auto& item : m_items)
                if (IsItemShown(*item, m_mode)) ++visible;
            Bitmap* arrow = m_arrows[kArrowSelector];
            // With an arrow 9 wide in a window of 100, 12 pixels are reserved: the item must end
            // at 88, and the arrow runs from 90 to 99.
            const int reserve = visible > 1 ? Width(arrow) + 3 : 0;
            const RECT fit{client.left + 2, client.top, client.right - reserve, client.bottom};
            AFToolbarItem& current = *m_items[m_currentItem];
            // The negative item position cancels the item's own place in the bar, so it appears at
            // 1, 0 wherever it was laid out.
            PaintItem(current, graphics, m_primaryFont, m_textBrushA, m_secondaryFont, m_textBrushB, m_disabledTextBrush,
                      m_stringFormat, 1 - current.x, -current.y, m_hotCommand, &fit);
            if (visible > 1 && arrow) {
                const int ax = client.right - Width(arrow) - 1, ay = (client.Height() - Height(arrow)) / 2;
                graphics.DrawImage(arrow, ax, ay, Width(arrow), Height(arrow));
                m_forwardButton.SetRect(ax, ay, ax + Width(arrow), ay + Height(arrow));
            }
            return 0;
        }
        PaintClientBackground(graphics, client);
        if (m_currentBackground >= 0) PaintBackgroundImages(graphics, client);
        return 0;
    }

    // The painting order from here on is the stacking order: background, group frames, check
    // items, separators, then the other items.
    PaintClientBackground(graphics, client);
    if (m_currentBackground >= 0) PaintBackgroundImages(graphics, client);
    if (graphics.SetTextRenderingHint(TextRenderingHintClearTypeGridFit) != Ok)
        graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);

    if (m_items.empty() && m_slots.empty() && m_separators.empty() && !(m_definitionFlags & AFTB_NOEMPTYHINT) &&
        !autoWrap && m_secondaryFont) {
        CString first, second;
        AFLoadString(kEmptyHintFirst, first);
        AFLoadString(kEmptyHintSecond, second);
        WideText a, b;
        a.FromAnsi(first);
        b.FromAnsi(second);
        const RectF box(0, 0, static_cast<REAL>(client.Width()), 2000);
        RectF ma, mb;
        if (a.text) graphics.MeasureString(a.text, a.length, m_secondaryFont, box, m_stringFormat, &ma);
        if (b.text) graphics.MeasureString(b.text, b.length, m_secondaryFont, box, m_stringFormat, &mb);
        // Centres both lines as one block. With a height of 100 and two lines of 14, the first
        // starts at (100 - 28 - 7) / 2 = 32.5 and the second at 32.5 + 14 + 3 = 49.5.
        const REAL top = client.top + (client.Height() - ma.Height - mb.Height - 7) / 2;
        if (a.text)
            graphics.DrawString(a.text, a.length, m_secondaryFont, RectF(0, top, box.Width, ma.Height + 2), m_stringFormat,
                                m_textBrushB);
        if (b.text)
            graphics.DrawString(b.text, b.length, m_secondaryFont, RectF(0, top + ma.Height + 3, box.Width, mb.Height + 2),
                                m_stringFormat, m_textBrushB);
    }

    PaintGroups(graphics);

    // Radio and check items: in overlapping groups the checked item lies on top and its
    // neighbours are stacked towards it.
    Overflow overflow;
    const int n = GetItemCount();
    // Marks the check items that follow a checked one within their group; the flag
    // AFTBI_GROUPSTART begins the count afresh.
    std::vector<bool> afterChecked(n, false);
    bool seen = false;
    for (int i = 0; i < n; ++i) {
        const AFToolbarItem& item = *m_items[i];
        if (item.flags & AFTBI_GROUPSTART) seen = false;
        if (!(item.flags & AFTBI_CHECKITEM)) continue;
        // Recorded before the item's own state is looked at, so a checked item does not count as
        // following itself.
        afterChecked[i] = seen;
        if (item.flags & AFTBI_CHECKED) seen = true;
    }
    auto shownCheck = [&](int i, bool checked) {
        const AFToolbarItem& item = *m_items[i];
        return IsItemShown(item, m_mode) && (item.flags & AFTBI_CHECKITEM) && ((item.flags & AFTBI_CHECKED) != 0) == checked;
    };
    // Items before the checked one are painted left to right, those after it right to left, and
    // the checked one last. In a group of five with the third checked, the order is 1, 2, 5, 4, 3,
    // so each neighbour overlaps the one further away from the checked item.
    for (int i = 0; i < n; ++i)
        if (shownCheck(i, false) && !afterChecked[i]) PaintItemIfVisible(graphics, i, overflow);
    for (int i = n - 1; i >= 0; --i)
        if (shownCheck(i, false) && afterChecked[i]) PaintItemIfVisible(graphics, i, overflow);
    for (int i = 0; i < n; ++i)
        if (shownCheck(i, true)) PaintItemIfVisible(graphics, i, overflow);

    PaintSeparators(graphics);

    for (int i = 0; i < n; ++i) {
        const AFToolbarItem& item = *m_items[i];
        if (IsItemShown(item, m_mode) && !(item.flags & AFTBI_CHECKITEM)) PaintItemIfVisible(graphics, i, overflow);
    }

    // Overflow: a control that reaches beyond the visible part counts as well.
    const bool horizontal = m_orientation != AFTB_VERTICAL;
    // Positions here are relative to the window, as in PaintItemIfVisible, so that both can feed
    // the same largestStart.
    if (!(style & AFTBS_WRAP)) {
        const uint32_t mode = GetFilterMode();
        for (const AFToolbarControlSlot& slot : m_slots) {
            if (!IsVisibleInMode(slot.modeMask, mode) || (horizontal && (slot.rect.left & 0x8000))) continue;
            const int scroll = horizontal ? m_scrollX : m_scrollY;
            const int start = (horizontal ? slot.rect.left : slot.rect.top) - scroll;
            const int end = (horizontal ? slot.rect.right : slot.rect.bottom) - scroll;
            overflow.largestStart = std::max(overflow.largestStart, start);
            if (end > m_visibleExtent) overflow.on = true;
        }
    }
    const bool scrolled = (horizontal ? m_scrollX : m_scrollY) != 0;
    if (overflow.on || scrolled) LoadArrowImages();
    Bitmap* forward = m_arrows[horizontal ? kArrowRight : kArrowDown];
    // The space the forward arrow needs along the bar, with 3 pixels of air; a missing arrow
    // leaves just the 3.
    const int A = (horizontal ? Width(forward) : Height(forward)) + 3;
    const int S = overflow.largestStart;
    // Everything fits in the window again (it was widened): back to the start.
    if (scrolled && !(style & AFTBS_WRAP) &&
        (horizontal ? m_designWidth <= client.Width() : m_designHeight <= client.Height()))
        return -(horizontal ? m_scrollX : m_scrollY);
    // With a visible extent of 300, A = 15 and the last element starting at 200, the result is 15
    // + 200 - 300 = -85. After that scroll the element starts at 285, the free room is 0, and the
    // condition no longer holds. INT_MIN means that no element was noted at all.
    if (scrolled && overflow.largestStart != INT_MIN && S < m_visibleExtent && m_visibleExtent - A - S >= 1) {
        // Room after the last element (the bar was widened, or scrolled too far): scroll back
        // towards the start so that nothing is wasted.
        return A + S - m_visibleExtent;
    }
    // If the last element already starts well inside the visible part, only its tail is cut off
    // and no arrow is offered. With an extent of 300 and A = 15 the limit is 300 - 7 = 293.
    if (overflow.on && S < m_visibleExtent - A / 2) overflow.on = false;
    if (overflow.on && forward) {
        if (horizontal) {
            // The scroll offset is added because the bitmap begins at the bar's origin. The button
            // rectangle therefore is in bar coordinates too, and a mouse position must have the
            // scroll added before it is compared.
            const int x = m_visibleExtent + m_scrollX, y = (client.Height() - Height(forward)) / 2;
            graphics.DrawImage(forward, x, y, Width(forward), Height(forward));
            m_forwardButton.SetRect(x, y, x + Width(forward), y + Height(forward));
        } else {
            const int x = (client.Width() - Width(forward)) / 2, y = m_visibleExtent + m_scrollY;
            graphics.DrawImage(forward, x, y, Width(forward), Height(forward));
            m_forwardButton.SetRect(x, y, x + Width(forward), y + Height(forward));
        }
    }
    if (scrolled && !(autoWrap)) {
        Bitmap* back = m_arrows[horizontal ? kArrowLeft : kArrowUp];
        if (back) {
            // One pixel inside the window's leading edge, which lies at the scroll offset within
            // the bitmap.
            const int x = horizontal ? m_scrollX + 1 : (client.Width() - Width(back)) / 2;
            const int y = horizontal ? (client.Height() - Height(back)) / 2 : m_scrollY + 1;
            graphics.DrawImage(back, x, y, Width(back), Height(back));
            m_backButton.SetRect(x, y, x + Width(back), y + Height(back));
        }
    }
    return 0;
}

// Copies the finished picture to the given device context and paints it first if there is none.
// Ordinary painting and the print message both end here, so they show the same pixels.
void CAFToolbar::OnPrintClient(HDC hdc)
{
    if (!m_barCache) PaintBar();
    if (!m_barCache || !hdc) return;
    Graphics graphics(hdc);
    // The negative offset moves the scrolled part to the window's corner; whatever lies before it
    // falls outside the client area.
    graphics.DrawImage(m_barCache, -m_scrollX, -m_scrollY, static_cast<INT>(m_barCache->GetWidth()),
                       static_cast<INT>(m_barCache->GetHeight()));
}

void CAFToolbar::OnPaint()
{
    // Creating the paint context validates the window even if nothing gets drawn; without it
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    OnPrintClient(dc.GetSafeHdc());
}

LRESULT CAFToolbar::OnPrintClientMessage(WPARAM wParam, LPARAM)
{
    OnPrintClient(reinterpret_cast<HDC>(wParam));
    return 0;
}

LRESULT CAFToolbar::OnDrawChildBackground(Graphics* graphics, const RECT* screenRect)
{
    // Null parameters are the question whether this window paints its children's backgrounds, and
    // 1 is the answer yes.
    if (!graphics || !screenRect) return 1;
    if (!m_barCache) PaintBar();
    // Works on a copy, since the rectangle belongs to the sender. After conversion it is in client
    // coordinates, and adding the scroll offset gives the matching place in the bitmap.
    CRect r(*screenRect);
    ScreenToClient(&r);
    // The bar's picture under the child, at the bar's own client coordinates: the child has set
    // the transform that puts them onto itself.
    DrawBitmapClipped(*graphics, r.left, r.top, r.Width(), r.Height(), m_barCache, r.left + m_scrollX, r.top + m_scrollY);
    return 1;
}

LRESULT CAFToolbar::OnDrawChildBackgroundMessage(WPARAM wParam, LPARAM lParam)
{
    // The parameters carry plain addresses in the sender's memory, so they may be used only during
    // this call and must not be kept.
    return OnDrawChildBackground(reinterpret_cast<Graphics*>(wParam), reinterpret_cast<const RECT*>(lParam));
}
