// The window side of a dialog container: messages from its captions and children, the special
// keys, and one background for the container and all its child windows.
#include "engine/core/client/ImageUtilities.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDialogContainer.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/CAFDlgExpandButton.h"
#include "framework/dialogs/CTabCtrlEx.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/DC.h"

namespace {

// RegisterWindowMessage gives the same number for the same string to each caller in the session,
// so separately built modules agree on these messages. The numbers exist only at run time, which
// is why these are const variables rather than constexpr and need ON_REGISTERED_MESSAGE in the map
// below.
const UINT wmPostProps = ::RegisterWindowMessageA(AFMSG_DC_POST_PROPS);
const UINT wmRecvPropsChanged = ::RegisterWindowMessageA(AFMSG_DC_RECV_PROPS_CHANGED);
const UINT wmOkToClose = ::RegisterWindowMessageA(AFMSG_DLG_OK_TO_CLOSE);
const UINT wmParentIsDlgCont = ::RegisterWindowMessageA(AFMSG_PARENT_IS_DLG_CONT);
const UINT wmDialogSpecialKey = ::RegisterWindowMessageA(AFMSG_DIALOGSPECIALKEY);
const UINT wmNoDialogSpecialKey = ::RegisterWindowMessageA(AFMSG_NO_DIALOGSPECIALKEY);
const UINT wmIsDialogContainer = ::RegisterWindowMessageA(AFMSG_DC_IS_DIALOG_CONTAINER);
const UINT wmCastToDialogContainer = ::RegisterWindowMessageA(AFMSG_DC_CAST_TO_DIALOG_CONTAINER);
const UINT wmDrawChildBackground = ::RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);
const UINT wmGetDialogType = ::RegisterWindowMessageA(AFMSG_GET_DIALOG_TYPE);
const UINT wmDropTarget = ::RegisterWindowMessageA(AFMSG_DLG_FLOAT_DROP_TARGET);
const UINT wmDropMark = ::RegisterWindowMessageA(AFMSG_DLG_FLOAT_DROP_MARK);
const UINT wmDropUnmark = ::RegisterWindowMessageA(AFMSG_DLG_FLOAT_DROP_UNMARK);

// Sent as WM_COMMAND ids to a band's window by the three contents handlers below, so the band
// windows must handle these same numbers.
constexpr UINT kStoreContents = 2127;
constexpr UINT kLoadContents = 2126;
constexpr UINT kThirdContents = 2134;

}  // namespace

BEGIN_MESSAGE_MAP(CAFDialogContainer, CWnd)
    ON_WM_SIZE()
    ON_WM_VSCROLL()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_SETCURSOR()
    ON_WM_CAPTURECHANGED()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_AFDC_EXPAND, &CAFDialogContainer::OnCaptionExpand)
    ON_MESSAGE(WM_AFDC_SELECTTAB, &CAFDialogContainer::OnCaptionSelectTab)
    ON_MESSAGE(WM_AFDC_SENDPROPS, &CAFDialogContainer::OnCaptionSendProps)
    ON_MESSAGE(WM_AFDC_RECVPROPS, &CAFDialogContainer::OnCaptionRecvProps)
    ON_MESSAGE(WM_AFDC_DRAGBAND, &CAFDialogContainer::OnCaptionDragBand)
    ON_MESSAGE(WM_AFDC_STORECONTENTS, &CAFDialogContainer::OnCaptionStoreContents)
    ON_MESSAGE(WM_AFDC_LOADCONTENTS, &CAFDialogContainer::OnCaptionLoadContents)
    ON_MESSAGE(WM_AFDC_CONTENTS3, &CAFDialogContainer::OnCaptionContents3)
    ON_MESSAGE(WM_AFDC_MENUQUERY, &CAFDialogContainer::OnCaptionMenuQuery)
    ON_MESSAGE(WM_AFDC_TOGGLEEXCLUSIVE, &CAFDialogContainer::OnCaptionToggleExclusive)
    ON_MESSAGE(WM_AFDC_MENU199, &CAFDialogContainer::OnCaptionMenu199)
    ON_MESSAGE(WM_AFDC_EXPANDALL, &CAFDialogContainer::OnCaptionExpandAll)
    ON_REGISTERED_MESSAGE(wmOkToClose, &CAFDialogContainer::OnOkToClose)
    ON_REGISTERED_MESSAGE(wmParentIsDlgCont, &CAFDialogContainer::OnParentIsDlgCont)
    ON_REGISTERED_MESSAGE(wmDialogSpecialKey, &CAFDialogContainer::OnDialogSpecialKey)
    ON_REGISTERED_MESSAGE(wmIsDialogContainer, &CAFDialogContainer::OnIsDialogContainer)
    ON_REGISTERED_MESSAGE(wmCastToDialogContainer, &CAFDialogContainer::OnCastToDialogContainer)
    ON_REGISTERED_MESSAGE(wmDrawChildBackground, &CAFDialogContainer::OnDrawChildBackground)
    ON_REGISTERED_MESSAGE(wmGetDialogType, &CAFDialogContainer::OnGetDialogType)
    ON_REGISTERED_MESSAGE(wmDropTarget, &CAFDialogContainer::OnDropTarget)
    ON_REGISTERED_MESSAGE(wmDropMark, &CAFDialogContainer::OnDropMark)
    ON_REGISTERED_MESSAGE(wmDropUnmark, &CAFDialogContainer::OnDropUnmark)
    ON_MESSAGE(WM_AFDC_RETIRED, &CAFDialogContainer::OnRetiredCaptions)
END_MESSAGE_MAP()

LRESULT CAFDialogContainer::OnCaptionExpand(WPARAM expand, LPARAM index)
{
    // The caption passes the wanted state in wParam and its band's index in lParam; any non-zero
    // wParam means expand.
    SetBandExpanded(static_cast<int>(index), expand != 0, false);
    return 0;
}

LRESULT CAFDialogContainer::OnCaptionSelectTab(WPARAM id, LPARAM index)
{
    selectSubBand(static_cast<int>(id), static_cast<int>(index));
    return 0;
}

LRESULT CAFDialogContainer::OnCaptionSendProps(WPARAM, LPARAM index)
{
    // Posted, not sent, so the caption's own handler finishes before the band's window reacts. A
    // band may have no window object, or one whose window does not exist, and is then skipped.
    if (DialogBand* b = bandAt(static_cast<int>(index), -1))
        if (b->window && b->window->m_hWnd) ::PostMessageA(b->window->m_hWnd, wmPostProps, 0, 0);
    return 0;
}

LRESULT CAFDialogContainer::OnCaptionRecvProps(WPARAM on, LPARAM index)
{
    DialogBand* b = bandAt(static_cast<int>(index), -1);
    if (!b) return 0;
    if (b->window && b->window->m_hWnd) ::PostMessageA(b->window->m_hWnd, wmRecvPropsChanged, on, 0);
    // 0x30 covers both RECVPROPS bits, so exactly one of them is set afterwards: flags 0x50 with
    // on = 0 become 0x40, then 0x60. The choice is recorded even when the band has no window to
    // tell.
    b->flags = (b->flags & ~0x30u) | (on ? AFDC_BAND_RECVPROPS_ON : AFDC_BAND_RECVPROPS_OFF);
    return 0;
}

LRESULT CAFDialogContainer::OnCaptionDragBand(WPARAM, LPARAM info)
{
    // lParam is the address of the sender's record and is read during this call, so the message
    // has to be sent, not posted.
    if (info) dragBandOut(*reinterpret_cast<const AFBandDragInfo*>(info));
    return 0;
}

namespace {

void sendCommand(DialogBand* b, UINT command)
{
    // Accepts the null that bandAt can return, and bands without a window, and does nothing for
    // them. The command goes out with a zero lParam, as a menu choice would, and the call waits
    // until the band's window has handled it.
    if (b && b->window && b->window->m_hWnd) ::SendMessageA(b->window->m_hWnd, WM_COMMAND, command, 0);
}

}  // namespace

LRESULT CAFDialogContainer::OnCaptionStoreContents(WPARAM index, LPARAM)
{
    // This handler and the next two take the band index from wParam, while the expand and property
    // handlers take it from lParam; the sender must match.
    sendCommand(bandAt(static_cast<int>(index), -1), kStoreContents);
    return 0;
}

LRESULT CAFDialogContainer::OnCaptionLoadContents(WPARAM index, LPARAM)
{
    sendCommand(bandAt(static_cast<int>(index), -1), kLoadContents);
    return 0;
}

LRESULT CAFDialogContainer::OnCaptionContents3(WPARAM index, LPARAM)
{
    sendCommand(bandAt(static_cast<int>(index), -1), kThirdContents);
    return 0;
}

LRESULT CAFDialogContainer::OnCaptionMenuQuery(WPARAM, LPARAM value)
{
    // A non-zero answer from the notify window wins. Only when it answers 0 does the container
    // give its own state, 4 while a band group is exclusive.
    if (LRESULT answer = sendToNotify(WM_AFDC_MENUQUERY, 0, value)) return answer;
    return m_exclusive ? 4 : 0;
}

LRESULT CAFDialogContainer::OnCaptionToggleExclusive(WPARAM, LPARAM index)
{
    toggleExclusive(static_cast<int>(index));
    return 0;
}

LRESULT CAFDialogContainer::OnCaptionMenu199(WPARAM, LPARAM) { return sendToNotify(WM_AFDC_MENU199, 0, 0); }

LRESULT CAFDialogContainer::OnCaptionExpandAll(WPARAM, LPARAM)
{
    expandAll();
    return 0;
}

LRESULT CAFDialogContainer::OnOkToClose(WPARAM wParam, LPARAM lParam)
{
    // Collects the windows whose direct children are asked whether closing is all right. Without
    // tabs that is the container itself; with tabs it is each visible tab control. A tabbed
    // container without tab controls has nobody to ask and agrees at once.
    std::vector<HWND> parents;
    if (m_tabbed) {
        if (m_tabControls.empty()) return 1;
        if (m_tabControls.size() >= 2 || m_tabControls[0]->IsWindowVisible()) {
            for (CTabCtrlEx* t : m_tabControls)
                if (t->m_hWnd && t->IsWindowVisible()) parents.push_back(t->m_hWnd);
        } else {
            // A single tab control that is hidden holds nothing on view, so the container's own
            // children are asked instead.
            parents.push_back(m_hWnd);
        }
    } else {
        parents.push_back(m_hWnd);
    }
    for (HWND parent : parents)
        for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            LRESULT answer = ::SendMessageA(child, wmOkToClose, wParam, lParam);
            // 0 is what a window that does not know the message normally returns, so it counts as
            // agreement just like 1. The first other answer ends the search and goes back to the
            // asker unchanged.
            if (answer != 0 && answer != 1) return answer;
        }
    return 1;
}

LRESULT CAFDialogContainer::OnParentIsDlgCont(WPARAM message, LPARAM data)
{
    const auto* mouse = reinterpret_cast<const AFForwardedMouse*>(data);
    // Handled before the null check because a cursor message needs no mouse record. Without a
    // cursor of its own the container leaves the current one alone, but still answers 1.
    if (message == WM_SETCURSOR) {
        if (m_cursor) ::SetCursor(m_cursor);
        return 1;
    }
    if (!mouse) return 1;
    // The position travels in screen coordinates because the forwarding child has another client
    // origin. It is copied first, since the conversion writes to its argument and the record is
    // const.
    POINT p = mouse->screen;
    ScreenToClient(&p);
    CPoint point(p.x, p.y);
    switch (message) {
    // The handlers are called directly, so a drag that starts over a child runs through the same
    // code as one that starts on the container.
    case WM_MOUSEMOVE: OnMouseMove(mouse->keyFlags, point); break;
    case WM_LBUTTONDOWN: OnLButtonDown(mouse->keyFlags, point); break;
    case WM_LBUTTONUP: OnLButtonUp(mouse->keyFlags, point); break;
    default: break;
    }
    return 1;
}

LRESULT CAFDialogContainer::OnDialogSpecialKey(WPARAM key, LPARAM) { return sendToNotify(wmDialogSpecialKey, key, 0); }

// Callers here test only for non-zero; a window that does not know the message normally answers 0.
LRESULT CAFDialogContainer::OnIsDialogContainer(WPARAM, LPARAM) { return 42; }

// The receiver must cast the result back to exactly CAFDialogContainer*, as DrawBackground and
// GetUniformColour do; a cast straight to a base class could give a wrong address. The pointer
// means something only within this process.
LRESULT CAFDialogContainer::OnCastToDialogContainer(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(this); }

LRESULT CAFDialogContainer::OnDrawChildBackground(WPARAM wParam, LPARAM lParam)
{
    auto* graphics = reinterpret_cast<Gdiplus::Graphics*>(wParam);
    const auto* screen = reinterpret_cast<const RECT*>(lParam);
    if (!graphics || !screen || !m_hWnd) return 1;
    // The asking child has shifted the graphics so that our client coordinates land on it: the
    // background goes to the rectangle's place in our client area.
    POINT origin{screen->left, screen->top};
    // DrawBackground paints at the graphics' origin, so the origin is moved to the rectangle's
    // place. With the client area starting at screen x 250, a rectangle at 300 gives a shift of
    // 50. The caller's transform is put back afterwards.
    ScreenToClient(&origin);
    Gdiplus::Matrix saved;
    graphics->GetTransform(&saved);
    graphics->TranslateTransform(static_cast<float>(origin.x), static_cast<float>(origin.y));
    DrawBackground(graphics, *screen);
    graphics->SetTransform(&saved);
    return 1;
}

LRESULT CAFDialogContainer::OnGetDialogType(WPARAM, LPARAM) { return GetDialogType(); }

int CAFDialogContainer::GetDialogType()
{
    // The type is the one answer that all windows share. Answers 0, 3, 3 give 3, because 0 means
    // no opinion; 3 followed by 5 is a conflict and gives 0.
    int type = 0;
    auto ask = [&type](CWnd* w) {
        // A band whose window has not been made yet does not count against the others.
        if (!w || !w->m_hWnd) return true;
        int answer = static_cast<int>(::SendMessageA(w->m_hWnd, wmGetDialogType, 0, 0));
        if (answer == 0) return true;
        if (type != 0 && type != answer) return false;
        type = answer;
        return true;
    };
    for (const DialogBand& b : m_bands) {
        // For a group of tabs the tabs' windows are asked, not the window of the group's own band.
        if (b.subBands.empty()) {
            if (!ask(b.window)) return 0;
        } else {
            for (const DialogBand& s : b.subBands)
                if (!ask(s.window)) return 0;
        }
    }
    return type;
}

BOOL CAFDialogContainer::PreTranslateMessage(MSG* msg)
{
    // Tab, Return and Escape are offered to the window with the focus first, then to the notify
    // window, and only then to the normal dialog handling. The answer 12 means that the key was
    // dealt with.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_TAB || msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        // Starts at 1, so a window that merely answers 12 swallows the key. By writing 0 through
        // the pointer it lets the key be dispatched to it as an ordinary message, bypassing the
        // steps below.
        int result = 1;
        if (msg->hwnd && ::SendMessageA(msg->hwnd, wmNoDialogSpecialKey, msg->wParam, reinterpret_cast<LPARAM>(&result)) == 12)
            return result;
        if (sendToNotify(wmDialogSpecialKey, msg->wParam, 0) == 12) return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

void CAFDialogContainer::OnDestroy()
{
    // The tab controls' windows (with band windows inside) go down after this one: their objects
    // are deleted once every window is gone (PostNcDestroy).
    CWnd::OnDestroy();
}

void CAFDialogContainer::deleteTabControls()
{
    // Must run only once the windows are gone. Lists are emptied and the font pointer is nulled,
    // so a second call finds nothing to delete.
    for (CTabCtrlEx* t : m_tabControls) delete t;
    for (CTabCtrlEx* t : m_spareTabControls) delete t;
    m_tabControls.clear();
    m_spareTabControls.clear();
    m_groups.clear();
    delete m_tabFont;
    m_tabFont = nullptr;
}

// The side image and the background.

bool CAFDialogContainer::SetSideImage(UINT imageId)
{
    // The container owns this image. The old one is deleted before the new one is loaded, so a
    // failed load leaves the container without a side image.
    delete m_sideImage;
    m_sideImage = AFGetImage(imageId);
    if (!m_sideImage) return false;
    m_sideImageWidth = static_cast<int>(m_sideImage->GetWidth());
    m_sideImageHeight = static_cast<int>(m_sideImage->GetHeight());
    return true;
}

// Paints the background lying under screenRect so that the rectangle's top-left corner falls on
// the graphics' origin; callers set up the transform for that. The picture comes from the
// outermost container of a nested chain, from a parent dialog, or from this container's own
// bitmap, which makes nested windows look like one surface.
void CAFDialogContainer::DrawBackground(Gdiplus::Graphics* graphics, const RECT& screenRect)
{
    if (!graphics || !m_hWnd) return;
    if (CWnd* parent = GetParent(); parent && parent->m_hWnd) {
        // A container inside a framework dialog or container shows its parent's background.
        if (::SendMessageA(parent->m_hWnd, wmIsDialogContainer, 0, 0)) {
            auto* outer = reinterpret_cast<CAFDialogContainer*>(::SendMessageA(parent->m_hWnd, wmCastToDialogContainer, 0, 0));
            if (outer) {
                outer->DrawBackground(graphics, screenRect);
                return;
            }
        } else if (CAFDialogImpl* dialog = QueryDialogImpl(parent)) {
            // Moves the origin from the rectangle's corner to the parent's client origin. For a
            // rectangle at (40, 25) in the parent the shift is (-40, -25), so the parent's point
            // (40, 25) lands on the corner.
            RECT inParent = screenRect;
            parent->ScreenToClient(&inParent);
            Gdiplus::Matrix saved;
            graphics->GetTransform(&saved);
            graphics->TranslateTransform(static_cast<float>(-inParent.left), static_cast<float>(-inParent.top));
            dialog->PaintBackground(graphics, screenRect);
            graphics->SetTransform(&saved);
            return;
        }
    }
    RECT r = screenRect;
    ScreenToClient(&r);
    RECT window;
    GetClientRect(&window);
    const int width = window.right;
    // The bitmap covers the whole content when that is taller than the window: a required height
    // of 900 in a window of 600 gives 900.
    const int height = std::max(GetRequiredHeight(), static_cast<int>(window.bottom));
    // The bitmap is a cache that is thrown away when its size no longer fits, and is otherwise
    // reused from one paint to the next.
    if (m_background && (static_cast<int>(m_background->GetWidth()) != width ||
                         static_cast<int>(m_background->GetHeight()) != height)) {
        delete m_background;
        m_background = nullptr;
    }
    if (!m_background && width > 0 && height > 0) {
        m_background = new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB);
        Gdiplus::Graphics g(m_background);
        // The face colour goes under the tiles, so it shows through where a tile is transparent
        // and stands alone when there is no tile.
        Gdiplus::SolidBrush face(Gdiplus::Color(Gdiplus::SysColorToArgb(COLOR_BTNFACE)));
        g.FillRectangle(&face, 0, 0, width, height);
        if (m_tileImage) {
            const int tw = static_cast<int>(m_tileImage->GetWidth()), th = static_cast<int>(m_tileImage->GetHeight());
            if (tw > 0 && th > 0)
                for (int y = 0; y < height; y += th)
                    for (int x = 0; x < width; x += tw) g.DrawImage(m_tileImage, x, y, tw, th);
        }
    }
    // A rectangle that reaches outside the client area is tiled directly when there is a tile,
    // because the bitmap starts at the client origin and ends at its own edges.
    const bool inside = r.left >= 0 && r.top >= 0 && r.right <= window.right && r.bottom <= window.bottom;
    if ((!m_tileImage || inside) && m_background) {
        graphics->DrawImage(m_background, Gdiplus::Rect(0, 0, r.right - r.left, r.bottom - r.top), r.left, r.top,
                            r.right - r.left, r.bottom - r.top, Gdiplus::UnitPixel);
    } else if (m_tileImage) {
        const int tw = static_cast<int>(m_tileImage->GetWidth()), th = static_cast<int>(m_tileImage->GetHeight());
        if (tw > 0 && th > 0)
            for (int y = r.top - ((r.top % th) + th) % th; y < r.bottom; y += th)
                for (int x = r.left - ((r.left % tw) + tw) % tw; x < r.right; x += tw)
                    graphics->DrawImage(m_tileImage, x - r.left, y - r.top, tw, th);
    }
}

bool CAFDialogContainer::GetUniformColour(Gdiplus::ARGB& colour)
{
    // Unlike DrawBackground, this climbs through all ancestors and lets the first framework
    // container or dialog it meets answer.
    for (CWnd* parent = GetParent(); parent && parent->m_hWnd; parent = parent->GetParent()) {
        if (::SendMessageA(parent->m_hWnd, wmIsDialogContainer, 0, 0)) {
            auto* outer = reinterpret_cast<CAFDialogContainer*>(::SendMessageA(parent->m_hWnd, wmCastToDialogContainer, 0, 0));
            if (outer) return outer->GetUniformColour(colour);
        } else if (CAFDialogImpl* dialog = QueryDialogImpl(parent)) {
            return dialog->GetUniformColour(colour);
        }
    }
    if (m_uniformState == 0) {
        // State 0 means not examined, 1 one colour, 2 no single colour. Setting 2 first makes an
        // empty tile, a failed lock and a mixed tile all end there, and the pixels are not scanned
        // again while the state is non-zero.
        m_uniformState = 2;
        if (!m_tileImage) {
            m_uniformColour = Gdiplus::SysColorToArgb(COLOR_BTNFACE);
            m_uniformState = 1;
        } else {
            Gdiplus::BitmapData data{};
            Gdiplus::Rect all(0, 0, static_cast<INT>(m_tileImage->GetWidth()), static_cast<INT>(m_tileImage->GetHeight()));
            if (all.Width > 0 && all.Height > 0 &&
                m_tileImage->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) == Gdiplus::Ok) {
                const auto value = *static_cast<const Gdiplus::ARGB*>(data.Scan0);
                bool uniform = true;
                for (UINT y = 0; y < data.Height && uniform; ++y) {
                    // Stride counts bytes and may be negative for a bottom-up bitmap, so rows are
                    // found by signed byte arithmetic, not by the width in pixels.
                    const auto* row = reinterpret_cast<const Gdiplus::ARGB*>(static_cast<const BYTE*>(data.Scan0) +
                                                                             static_cast<ptrdiff_t>(y) * data.Stride);
                    for (UINT x = 0; x < data.Width && uniform; ++x) uniform = row[x] == value;
                }
                m_tileImage->UnlockBits(&data);
                if (uniform) {
                    m_uniformColour = value;
                    m_uniformState = 1;
                }
            }
        }
    }
    // The caller's colour is left untouched when the answer is false.
    if (m_uniformState == 1) colour = m_uniformColour;
    return m_uniformState == 1;
}

// Claims that erasing is done; OnPaint draws the background, and filling it here first would
// flicker.
BOOL CAFDialogContainer::OnEraseBkgnd(CDC*) { return TRUE; }

void CAFDialogContainer::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* dc = BeginPaint(&ps);
    if (dc) {
        Gdiplus::Graphics g(dc->m_hDC);
        RECT update = ps.rcPaint;
        RECT screen = update;
        ClientToScreen(&screen);
        // DrawBackground expects the origin at the corner of the rectangle it paints, here the
        // update area. The transform is reset afterwards because the titles are placed in client
        // coordinates.
        g.TranslateTransform(static_cast<float>(update.left), static_cast<float>(update.top));
        DrawBackground(&g, screen);
        g.ResetTransform();
        if (g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit) != Gdiplus::Ok)
            g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        RECT client;
        GetClientRect(&client);
        if (m_titleFont && !m_title.IsEmpty()) {
            Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
            Gdiplus::StringFormat format;
            format.SetAlignment(Gdiplus::StringAlignmentCenter);
            format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
            format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
            format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
            const std::wstring title = AFWideText(m_title);
            for (const DialogBand& b : m_bands) {
                // The title is written only into placeholder bands that have content but no window
                // to cover the area.
                if (b.window || !hasContent(b) || !(b.flags & AFDC_BAND_PLACEHOLDER)) continue;
                // Band tops are content positions, so scrolling is subtracted and a visible
                // caption skipped: top 300, scrolled by 120, with a caption of 20, gives 200.
                const int top = b.top - m_scrollPos + (hasVisibleCaption(b) ? m_captionHeight : 0);
                if (top >= client.bottom || top + b.height <= 0) continue;
                Gdiplus::RectF area(0, static_cast<float>(top), static_cast<float>(client.right), static_cast<float>(b.height));
                g.DrawString(title.c_str(), static_cast<INT>(title.size()), m_titleFont, area, &format, &black);
            }
        }
    }
    // The Graphics object has already gone out of scope here; it must not outlive the device
    // context that EndPaint releases.
    EndPaint(&ps);
}
