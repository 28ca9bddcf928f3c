// The document (PDF) service that an application may offer (CAFWinApp::GetPdfService, kind 1),
// as far as the image viewer uses it. This program offers none.
#pragma once

#include "mfc/StringT.h"

namespace Gdiplus {
class Bitmap;
}

struct IAFDocument {
    virtual void Release() = 0;
    virtual int GetPageCount() = 0;
    // The size of a 1-based page in metres.
    virtual bool GetPageSize(int page, double& width, double& height) = 0;
    // A new bitmap of a 1-based page at a resolution in dots per inch, or null.
    virtual Gdiplus::Bitmap* RenderPage(int page, int dotsPerInch) = 0;

protected:
    ~IAFDocument() = default;
};

struct IAFDocumentService {
    // The document of a file, or null with the reason in `error`.
    virtual IAFDocument* OpenDocument(LPCSTR path, CString& error) = 0;

protected:
    ~IAFDocumentService() = default;
};

constexpr int AF_DOCUMENT_SERVICE_PDF = 1;
