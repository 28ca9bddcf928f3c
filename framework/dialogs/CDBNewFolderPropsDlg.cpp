/*
 * Lets the user edit a folder's name and picture and hands both back. The dialog holds the picture
 * and deletes it unless TakeImage gives it away first; the preview is given the same bitmap, so it
 * has to let go before the bitmap changes hands or is deleted. Each change of name or picture
 * decides anew whether OK is enabled.
 */
#include "framework/dialogs/CDBNewFolderPropsDlg.h"

#include "framework/core/CAFWinApp.h"
#include "framework/dialogs/CAFImageFileDialog.h"
#include "framework/dialogs/CAFImageViewer.h"
#include "framework/dialogs/CAFStringEdit.h"
#include "framework/dialogs/CAFTextureFileDialog.h"
#include "engine/core/client/ImageUtilities.h"
#include "gdiplus/Gdiplus.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDBNewFolderPropsDlg, CAFDialogImpl)

BEGIN_MESSAGE_MAP(CDBNewFolderPropsDlg, CAFDialogImpl)
    ON_EN_CHANGE(AF_IDC_FOLDER_NAME, &CDBNewFolderPropsDlg::OnNameChange)
    ON_COMMAND(AF_IDC_CHOOSE_PICTURE, &CDBNewFolderPropsDlg::OnChoosePicture)
END_MESSAGE_MAP()

CDBNewFolderPropsDlg::CDBNewFolderPropsDlg(Gdiplus::Bitmap* image, LPCSTR name, CWnd* parent)
    : CAFDialogImpl(AF_IDD_NEW_FOLDER, parent), m_image(image), m_name(name ? name : ""),
      m_preview(new CAFImageViewer(1, 0))
{
    AddControl(m_preview, AF_IDC_FOLDER_PREVIEW);
    AddStringEdit(&m_name, AF_IDC_FOLDER_NAME);
}

CDBNewFolderPropsDlg::~CDBNewFolderPropsDlg()
{
    // The preview does not delete itself: it is the dialog's, attached or not.
    m_controls.erase(std::remove_if(m_controls.begin(), m_controls.end(),
                                    [this](const AFControlEntry& e) { return e.control == m_preview; }),
                     m_controls.end());
    // The control entry had to go first, so that the base destructor, which runs after this one,
    // finds no pointer to a deleted preview.
    delete m_preview;
    delete m_image;
}

Gdiplus::Bitmap* CDBNewFolderPropsDlg::TakeImage()
{
    Gdiplus::Bitmap* image = m_image;
    // With the member null, the destructor has no picture to delete, and the cleared preview
    // cannot paint one that the caller may free.
    m_image = nullptr;
    if (m_preview) m_preview->SetBitmap(nullptr, false);
    return image;
}

BOOL CDBNewFolderPropsDlg::OnInitDialog()
{
    BOOL result = CAFDialogImpl::OnInitDialog();
    m_preview->SetCentred(1);
    m_preview->SetTransparent(1);
    // The default picture stands in only when none was given, so a dialog opened empty needs just
    // a name before OK is enabled.
    if (!m_image) m_image = AFGetImage(AF_IMAGE_DEFAULT_FOLDER);
    m_preview->SetBitmap(m_image, false);
    if (m_preview->m_hWnd) m_preview->Invalidate(TRUE);
    updateOkButton();
    return result;
}

void CDBNewFolderPropsDlg::updateOkButton()
{
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* name = GetDlgItem(AF_IDC_FOLDER_NAME);
    // The length comes from the window, so it counts what is typed at this moment; a single space
    // is enough.
    if (ok) ok->EnableWindow(name && name->GetWindowTextLength() > 0 && m_image != nullptr);
}

void CDBNewFolderPropsDlg::OnNameChange() { updateOkButton(); }

bool CDBNewFolderPropsDlg::ChoosePicture(CString& path)
{
    CAFImageFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this,
                              AF_IDD_IMAGE_FILE_DIALOG, AF_IDC_PREVIEW_PLACEHOLDER);
    if (dialog.DoModalWithFilters(true) != IDOK) return false;
    path = dialog.GetPathName();
    return true;
}

void CDBNewFolderPropsDlg::OnChoosePicture()
{
    CString path;
    if (ChoosePicture(path)) {
        // The preview drops the old picture before it can be deleted below; otherwise a repaint
        // could use a freed bitmap.
        m_preview->SetBitmap(nullptr, false);
        Gdiplus::WideText wide;
        wide.FromAnsi(path);
        auto* picture = wide.text ? new Gdiplus::Bitmap(wide.text) : nullptr;
        // A GDI+ bitmap object exists even when its file could not be read, so the status decides,
        // not the pointer alone.
        if (picture && picture->GetLastStatus() == Gdiplus::Ok) {
            delete m_image;
            m_image = picture;
            m_preview->SetBitmap(m_image, false);
        } else {
            delete picture;  // the previous picture stays; the preview shows nothing
        }
    }
    updateOkButton();
}

INT_PTR ShowFolderPropsDialog(int kind, CWnd* parent, Gdiplus::Bitmap*& image, CString& name)
{
    // Kind 4, for example, is neither, so the call returns 0 and leaves image and name untouched.
    const bool empty = kind == 2 || kind == 5;
    const bool given = kind == 3 || kind == 6;
    if (!empty && !given) return 0;
    CDBNewFolderPropsDlg dialog(given ? image : nullptr, given ? static_cast<LPCSTR>(name) : "", parent);
    INT_PTR result = dialog.DoModal();
    // Both values are written back after a cancel too. The picture may by then be another one,
    // with the one passed in already deleted, so the caller must use only the returned pointer.
    image = dialog.TakeImage();
    name = dialog.GetName();
    return result;
}
