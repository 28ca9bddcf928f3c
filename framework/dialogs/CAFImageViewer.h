// CAFImageViewer: the framework's image preview. It shows a GDI+ bitmap, an image resource or an
// image file, scaled to fit or at natural size, over a checkerboard and over its parent's
// background, and plays animated images. In document mode it shows a page of a PDF file through
// the application's document service.
#pragma once

#include "engine/core/client/CtlImageWrapper.h"
#include "framework/dialogs/CAFViewerBase.h"
#include "gdiplus/Color.h"
#include "gdiplus/GdiplusTypes.h"

namespace Gdiplus {
class Bitmap;
}

class CAFImageViewer : public CAFViewerBase {
    DECLARE_DYNAMIC(CAFImageViewer)
public:
    CAFImageViewer(BYTE animate, BYTE documentMode);
    ~CAFImageViewer() override;

    // Shows an image file (a PDF page in document mode); false when nothing is shown. An empty
    // path clears the picture.
    virtual bool LoadFile(LPCSTR path);
    // Shows an "IMAGE" resource of the application; false for id 0 or a missing image.
    virtual bool LoadImageResource(UINT id);
    virtual void SetFitMode(BYTE fitAlways, BYTE noShrink);
    virtual void SetCentred(BYTE centre);
    virtual void SetTransparent(BYTE transparent);
    virtual void SetCheckerboard(BYTE checkerboard);
    // Shows the bitmap (deleted by the viewer when owned); false while a fixed bitmap is set.
    virtual bool SetBitmap(Gdiplus::Bitmap* bitmap, bool owned);
    virtual void SetCheckerColours(Gdiplus::ARGB first, Gdiplus::ARGB second);
    // Shows the bitmap (not owned) and ignores every other picture from then on; null ends that.
    virtual void SetFixedBitmap(Gdiplus::Bitmap* bitmap);
    virtual bool HasImage();
    // Where the image goes in the client area and which part of it; false without an image.
    virtual bool GetLayout(Gdiplus::Rect& destination, Gdiplus::Rect& source);
    virtual Gdiplus::PointF ClientToImage(POINT point);
    virtual POINT ImageToClient(float x, float y);

    int GetPage() const { return m_page; }
    int GetPageCount() const { return m_pageCount; }
    void SetDocumentMode(BYTE documentMode) { m_documentMode = documentMode; }
    // Shows another page of the stored document.
    void SetPage(int page);
    const CString& GetFilePath() const { return m_filePath; }
    Gdiplus::Image* GetImage() const { return m_holder.GetImage(); }

    void OnPaint() override;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT, CPoint) {}
    afx_msg void OnLButtonUp(UINT, CPoint) {}
    afx_msg void OnLButtonDblClk(UINT, CPoint) {}

    // Drops the picture and stops the animation.
    void clearImage();
    // The picture of the file: a rendered page or a decoded image; null when there is none.
    Gdiplus::Bitmap* loadImage(LPCSTR path);
    // A page of a document: through the document service, fitted to the window or at a
    // resolution the user picks.
    // A page through the application's document service, else the shell's thumbnail of the file.
    Gdiplus::Bitmap* renderDocumentPage(LPCSTR path, bool fit);
    Gdiplus::Bitmap* renderWithService(LPCSTR path, bool fit);
    Gdiplus::Bitmap* extractThumbnail(LPCSTR path, bool fit);

    CString m_filePath;
    Gdiplus::CtlImageWrapper m_holder;
    BYTE m_animate;
    BYTE m_fitAlways = 0;
    BYTE m_noShrink = 0;
    BYTE m_centre = 0;
    BYTE m_transparent = 0;
    BYTE m_checkerboard = 1;
    BYTE m_documentMode;
    int m_page = 0;
    int m_pageCount = 0;
    Gdiplus::Bitmap* m_fixedBitmap = nullptr;
    Gdiplus::ARGB m_checkerFirst = 0xFFFFFFFF;
    Gdiplus::ARGB m_checkerSecond = 0xFF808080;

    DECLARE_MESSAGE_MAP()
};

// The animation timer of the viewer and the delay of frames without one of their own.
constexpr UINT_PTR AF_VIEWER_ANIMATION_TIMER = 1234;
constexpr int AF_VIEWER_DEFAULT_FRAME_DELAY = 300;
