/*
 * Holds one picture at a time in m_holder and paints it. Files, resources and document pages are
 * first turned into a bitmap and then go through SetBitmap, which replaces the old picture,
 * restarts the animation timer and asks for a repaint. GetLayout alone decides where the picture
 * lies, and OnPaint and both coordinate conversions use it, so what is drawn and what a point maps
 * to agree. A fixed bitmap blocks the other sources until it is replaced or ended with null.
 * m_filePath, m_page and m_pageCount tie a shown page to its file, so SetPage can render another
 * one.
 */
#include "framework/dialogs/CAFImageViewer.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/dialogs/AFDocumentService.h"
#include "framework/dialogs/CdlgPDFExtractSize.h"
#include "framework/dialogs/CdlgPDFRenderDPI.h"
#include "framework/dialogs/ParentBackground.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/DC.h"
#include "shell/ShellFolder.h"
#include "win32/gdi/Gdi.h"
#include "win32/kernel/CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

// Looks only at what follows the last dot, ignoring case: "a.PDF" matches, "a.pdf.png" does not,
// and a path without a dot gives false.
bool isPdfPath(LPCSTR path)
{
    const char* dot = std::strrchr(path, '.');
    return dot && _stricmp(dot, ".pdf") == 0;
}

}  // namespace

// The three mouse handlers in this map have empty bodies, so left clicks end here and reach
// neither the base class nor the default window procedure.
IMPLEMENT_DYNAMIC(CAFImageViewer, CAFViewerBase)

BEGIN_MESSAGE_MAP(CAFImageViewer, CAFViewerBase)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CAFImageViewer::CAFImageViewer(BYTE animate, BYTE documentMode) : m_animate(animate), m_documentMode(documentMode) {}

CAFImageViewer::~CAFImageViewer()
{
    if (m_hWnd) KillTimer(AF_VIEWER_ANIMATION_TIMER);
}

void CAFImageViewer::clearImage()
{
    if (m_hWnd) KillTimer(AF_VIEWER_ANIMATION_TIMER);
    m_holder.SetImage(nullptr, false);
}

bool CAFImageViewer::HasImage() { return m_holder.GetImage() != nullptr; }

// With owned set, the caller gives the bitmap up in every case, including when the call returns
// false. Passing null removes the picture and returns false.
bool CAFImageViewer::SetBitmap(Gdiplus::Bitmap* bitmap, bool owned)
{
    if (m_fixedBitmap) {
        // The fixed bitmap itself is spared, because m_fixedBitmap and the holder still point to
        // it.
        if (owned && bitmap != m_fixedBitmap) delete bitmap;  // not shown: nobody else would free it
        return false;
    }
    // Handing in the bitmap already held only repaints. Clearing first could delete the very
    // picture that is about to be set.
    if (bitmap != m_holder.GetImage()) {
        // Also stops the previous animation's timer, so a still picture does not inherit it.
        clearImage();
        m_holder.SetImage(bitmap, owned);
        if (m_animate && bitmap && m_holder.IsAnimated() && m_hWnd)
            SetTimer(AF_VIEWER_ANIMATION_TIMER, static_cast<UINT>(m_holder.GetFrameDelay(AF_VIEWER_DEFAULT_FRAME_DELAY)));
    }
    if (m_hWnd) Invalidate(TRUE);
    return HasImage();
}

void CAFImageViewer::SetFixedBitmap(Gdiplus::Bitmap* bitmap)
{
    // SetBitmap refuses everything while m_fixedBitmap is set, so the field is cleared first and
    // filled only after the new picture is in place. With null, the picture is removed and the
    // viewer accepts other sources again.
    m_fixedBitmap = nullptr;
    SetBitmap(bitmap, false);
    m_fixedBitmap = bitmap;
}

void CAFImageViewer::OnTimer(UINT_PTR id)
{
    Default();
    if (id != AF_VIEWER_ANIMATION_TIMER) return;
    // The timer ends itself when the picture is gone or the holder reports no further frame.
    if (!HasImage() || !m_holder.NextFrame(true)) KillTimer(AF_VIEWER_ANIMATION_TIMER);
    // No background erase is needed, since OnPaint draws the background itself; erasing between
    // frames would flicker.
    Invalidate(FALSE);
}

bool CAFImageViewer::LoadFile(LPCSTR path)
{
    m_page = 0;
    m_pageCount = 0;
    if (m_fixedBitmap) return false;
    if (m_hWnd) Invalidate(TRUE);
    if (!path || !*path) {
        clearImage();
        m_filePath.Empty();
        return false;
    }
    if (m_filePath == path && HasImage()) return true;
    // A missing file is stored as an empty path, which also makes SetPage do nothing. A file that
    // exists but cannot be decoded keeps its path, and loading it again retries because HasImage
    // is false.
    m_filePath = IsExistingFile(path) ? path : "";
    clearImage();
    if (m_filePath.IsEmpty()) return false;
    Gdiplus::Bitmap* image = loadImage(m_filePath);
    if (!image) return false;
    return SetBitmap(image, true);
}

// The caller owns the returned bitmap. Anything not rendered as a document has no pages, so the
// page fields return to zero.
Gdiplus::Bitmap* CAFImageViewer::loadImage(LPCSTR path)
{
    if (m_documentMode && isPdfPath(path)) return renderDocumentPage(path, true);
    m_page = 0;
    m_pageCount = 0;
    Gdiplus::WideText wide;
    wide.FromAnsi(path);
    if (!wide.text) return nullptr;
    auto* bitmap = new Gdiplus::Bitmap(wide.text);
    // The GDI+ constructor reports a bad or unreadable file only through the status; the object
    // exists either way and must be deleted here.
    if (bitmap->GetLastStatus() != Gdiplus::Ok) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

Gdiplus::Bitmap* CAFImageViewer::renderDocumentPage(LPCSTR path, bool fit)
{
    Gdiplus::Bitmap* page = renderWithService(path, fit);
    return page ? page : extractThumbnail(path, fit);
}

// Goes from path to item list, parent folder and extractor. Each is released in reverse order on
// the way out, whether or not a picture was made.
Gdiplus::Bitmap* CAFImageViewer::extractThumbnail(LPCSTR path, bool fit)
{
    Gdiplus::WideText wide;
    wide.FromAnsi(path);
    PIDLIST_ABSOLUTE list = nullptr;
    if (!wide.text || FAILED(::SHParseDisplayName(wide.text, nullptr, &list, 0, nullptr)) || !list) return nullptr;
    Gdiplus::Bitmap* result = nullptr;
    IShellFolder* folder = nullptr;
    PCUITEMID_CHILD child = nullptr;
    // The child points into the parsed list and is not a separate allocation, so the list may be
    // freed only after the extractor has been obtained.
    if (SUCCEEDED(::SHBindToParent(list, IID_IShellFolder, reinterpret_cast<void**>(&folder), &child)) && folder) {
        IExtractImage* extractor = nullptr;
        if (SUCCEEDED(folder->GetUIObjectOf(m_hWnd, 1, &child, IID_IExtractImage, nullptr, reinterpret_cast<void**>(&extractor))) &&
            extractor) {
            // Fitted: the client size. Otherwise the user's size, asked again after a failure
            // until a thumbnail comes out or the user cancels.
            for (bool afterFailure = false;; afterFailure = true) {
                SIZE size{0, 0};
                if (fit) {
                    RECT client{0, 0, 0, 0};
                    if (m_hWnd) GetClientRect(&client);
                    size = SIZE{client.right, client.bottom};
                } else if (!AskThumbnailSize(m_hWnd ? this : nullptr, afterFailure, size)) {
                    break;
                }
                DWORD priority = IEIT_PRIORITY_MAX;
                DWORD flags = fit ? IEIFLAG_ORIGSIZE : IEIFLAG_ORIGSIZE | IEIFLAG_QUALITY;
                WCHAR location[MAX_PATH] = {};
                // GetLocation has to come before Extract, because it hands the extractor the size,
                // colour depth and flags. E_PENDING is accepted as well as S_OK, and Extract is
                // then called directly.
                const HRESULT located = extractor->GetLocation(location, MAX_PATH, &priority, &size, 24, &flags);
                HBITMAP bitmap = nullptr;
                if ((located == S_OK || located == E_PENDING) && SUCCEEDED(extractor->Extract(&bitmap)) && bitmap) {
                    result = Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr);
                    ::DeleteObject(bitmap);
                }
                // A fitted request is tried once, since repeating it would ask for the same size
                // again.
                if (result || fit) break;
            }
            extractor->Release();
        }
        folder->Release();
    }
    ::ILFree(list);
    return result;
}

// Null means no service, an unreadable document, an unusable page size or no resolution;
// renderDocumentPage then turns to the shell thumbnail.
Gdiplus::Bitmap* CAFImageViewer::renderWithService(LPCSTR path, bool fit)
{
    auto* service = static_cast<IAFDocumentService*>(AFGetPdfService(AF_DOCUMENT_SERVICE_PDF));
    if (!service) return nullptr;
    CString error;
    IAFDocument* document = service->OpenDocument(path, error);
    if (!document) return nullptr;
    // Read once per file: LoadFile resets the count to 0, while SetPage leaves it alone and
    // depends on it for its upper limit.
    if (m_pageCount == 0) m_pageCount = document->GetPageCount();
    Gdiplus::Bitmap* page = nullptr;
    double width = 0.0, height = 0.0;
    // m_page counts from 0 and the service from 1, so m_page 0 asks for page 1.
    if (document->GetPageSize(m_page + 1, width, height) && width > 0.0 && height > 0.0) {
        int dpi = 0;
        if (fit) {
            RECT client{0, 0, 0, 0};
            if (m_hWnd) GetClientRect(&client);
            // Takes the page size as metres (0.0254 m to the inch) and uses the smaller
            // resolution, so both sides fit. For a client area of 800 x 1100 and a page of 0.2 x
            // 0.25, the width gives 101.6 and the height 111.76, so the result is 101.
            dpi = static_cast<int>(std::min(client.bottom / height * 0.0254, client.right / width * 0.0254));
        } else {
            dpi = AskDocumentResolution(m_hWnd ? this : nullptr, width, height);
        }
        // Without a window the client size is 0, hence dpi is 0 and nothing is rendered.
        if (dpi > 0) page = document->RenderPage(m_page + 1, dpi);
    }
    document->Release();
    return page;
}

bool CAFImageViewer::LoadImageResource(UINT id)
{
    m_page = 0;
    m_pageCount = 0;
    if (m_fixedBitmap) return false;
    // The empty path drops the old picture and the stored file, so SetPage cannot bring back a
    // page of the earlier document.
    LoadFile("");
    if (id == 0) return false;
    m_filePath.Empty();
    Gdiplus::Bitmap* image = AFGetImage(id);
    if (!image) return false;
    return SetBitmap(image, true);
}

void CAFImageViewer::SetPage(int page)
{
    // With no document loaded m_pageCount is 0, so this check rejects every page number.
    if (page == m_page || page >= m_pageCount || page < 0 || m_fixedBitmap || m_filePath.IsEmpty()) return;
    // Must be set before loadImage, which renders the page that m_page names.
    m_page = page;
    if (m_hWnd) Invalidate(TRUE);
    clearImage();
    if (Gdiplus::Bitmap* image = loadImage(m_filePath)) SetBitmap(image, true);
    if (m_hWnd) Invalidate(TRUE);
}

namespace {

// Stores a display option and repaints only on a real change; before the window exists the value
// is just kept for the first paint.
template <typename T>
void setFlag(CWnd* wnd, T& member, T value)
{
    if (member == value) return;
    member = value;
    if (wnd->m_hWnd) wnd->Invalidate(TRUE);
}

}  // namespace

void CAFImageViewer::SetFitMode(BYTE fitAlways, BYTE noShrink)
{
    bool changed = fitAlways != m_fitAlways || noShrink != m_noShrink;
    m_fitAlways = fitAlways;
    m_noShrink = noShrink;
    if (changed && m_hWnd) Invalidate(TRUE);
}
void CAFImageViewer::SetCentred(BYTE centre) { setFlag(this, m_centre, centre); }
void CAFImageViewer::SetTransparent(BYTE transparent) { setFlag(this, m_transparent, transparent); }
void CAFImageViewer::SetCheckerboard(BYTE checkerboard) { setFlag(this, m_checkerboard, checkerboard); }

// Stores the colours for the next paint without requesting one.
void CAFImageViewer::SetCheckerColours(Gdiplus::ARGB first, Gdiplus::ARGB second)
{
    m_checkerFirst = first;
    m_checkerSecond = second;
}

// Fitting always takes precedence over m_noShrink, which only stops the automatic shrinking of
// pictures larger than the client area. The source is the whole image in each case.
bool CAFImageViewer::GetLayout(Gdiplus::Rect& destination, Gdiplus::Rect& source)
{
    Gdiplus::Image* image = m_holder.GetImage();
    if (!image) return false;
    RECT client{0, 0, 0, 0};
    if (m_hWnd) GetClientRect(&client);
    const INT iw = static_cast<INT>(image->GetWidth()), ih = static_cast<INT>(image->GetHeight());
    destination = Gdiplus::Rect(client.left, client.top, client.right - client.left, client.bottom - client.top);
    source = Gdiplus::Rect(0, 0, iw, ih);
    bool fits = iw <= destination.Width && ih <= destination.Height;
    if (m_fitAlways || (!m_noShrink && !fits)) {
        Gdiplus::FitRectToAspect(destination, iw, ih, true);
    } else if (m_centre) {
        // A 100 x 50 image in a 400 x 300 client area lands at (150, 125). With m_noShrink, an 800
        // pixel wide image starts at -200, so both sides are cut equally.
        destination = Gdiplus::Rect((destination.Width - iw) / 2, (destination.Height - ih) / 2, iw, ih);
    } else {
        destination = Gdiplus::Rect(0, 0, iw, ih);
    }
    return true;
}

// Scales the offset within the destination to image pixels. With the destination at x 150 and 100
// wide, showing an image 200 wide, client x 200 gives 50 / 100 * 200 = 100. Points outside the
// picture are not clamped and give coordinates outside the image.
Gdiplus::PointF CAFImageViewer::ClientToImage(POINT point)
{
    Gdiplus::Rect d, s;
    if (!GetLayout(d, s) || d.Width == 0 || d.Height == 0) return Gdiplus::PointF(0.0f, 0.0f);
    return Gdiplus::PointF(static_cast<float>(point.x - d.X) / static_cast<float>(d.Width) * static_cast<float>(s.Width) +
                               static_cast<float>(s.X),
                           static_cast<float>(point.y - d.Y) / static_cast<float>(d.Height) * static_cast<float>(s.Height) +
                               static_cast<float>(s.Y));
}

// The inverse of ClientToImage: in the same layout image x 100 gives 100 / 200 * 100 + 150 = 200.
// Fractions are cut off, so a round trip can differ by a pixel.
POINT CAFImageViewer::ImageToClient(float x, float y)
{
    Gdiplus::Rect d, s;
    if (!GetLayout(d, s) || s.Width == 0 || s.Height == 0) return POINT{0, 0};
    return POINT{static_cast<LONG>((x - static_cast<float>(s.X)) / static_cast<float>(s.Width) * static_cast<float>(d.Width) +
                                   static_cast<float>(d.X)),
                 static_cast<LONG>((y - static_cast<float>(s.Y)) / static_cast<float>(s.Height) * static_cast<float>(d.Height) +
                                   static_cast<float>(d.Y))};
}

void CAFImageViewer::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    Gdiplus::Graphics g(dc.m_hDC);
    // Starts as the whole client area and loses the picture's rectangle below, so the final fill
    // cannot cover the picture.
    Gdiplus::Region rest(Gdiplus::Rect(0, 0, client.right, client.bottom));
    PaintParentBackground(this, g);
    Gdiplus::Rect destination, source;
    if (GetLayout(destination, source) && destination.Width > 0 && destination.Height > 0) {
        // Checkerboard and image are combined off screen and drawn in one go. Without the
        // checkerboard, transparent pixels stay transparent and the parent's background shows
        // through.
        Gdiplus::Bitmap picture(destination.Width, destination.Height, PixelFormat32bppARGB);
        if (m_checkerboard) Gdiplus::FillCheckerboard(&picture, Gdiplus::Size(10, 10), &m_checkerFirst, &m_checkerSecond);
        {
            Gdiplus::Graphics pg(&picture);
            pg.DrawImage(m_holder.GetImage(), Gdiplus::Rect(0, 0, destination.Width, destination.Height), source.X,
                         source.Y, source.Width, source.Height, Gdiplus::UnitPixel);
        }
        g.DrawImage(&picture, destination.X, destination.Y, destination.Width, destination.Height);
        rest.Exclude(destination);
    }
    // In transparent mode the parent's background painted above stays visible around the picture.
    if (!m_transparent) {
        Gdiplus::SolidBrush face{Gdiplus::Color(Gdiplus::SysColorToArgb(COLOR_BTNFACE))};
        g.FillRegion(&face, &rest);
    }
}
