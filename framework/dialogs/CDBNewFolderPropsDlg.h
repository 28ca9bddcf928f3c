// CDBNewFolderPropsDlg: asks for a new folder's name and picture, with a preview of the picture.
#pragma once

#include "framework/dialogs/CAFDialogImpl.h"

class CAFImageViewer;
namespace Gdiplus {
class Bitmap;
}

constexpr UINT AF_IDD_NEW_FOLDER = 4010;
constexpr UINT AF_IDC_FOLDER_PREVIEW = 4011;
constexpr UINT AF_IDC_CHOOSE_PICTURE = 4012;
constexpr UINT AF_IDC_FOLDER_NAME = 2180;
// The picture of a folder without one of its own.
constexpr UINT AF_IMAGE_DEFAULT_FOLDER = 4041;

class CDBNewFolderPropsDlg : public CAFDialogImpl {
    DECLARE_DYNAMIC(CDBNewFolderPropsDlg)
public:
    // The image (may be null) and the name to start with; the dialog takes the image.
    CDBNewFolderPropsDlg(Gdiplus::Bitmap* image, LPCSTR name, CWnd* parent = nullptr);
    ~CDBNewFolderPropsDlg() override;

    BOOL OnInitDialog() override;

    // The picture and the name; the caller takes the picture.
    Gdiplus::Bitmap* TakeImage();
    const CString& GetName() const { return m_name; }
    Gdiplus::Bitmap* GetImage() const { return m_image; }
    CAFImageViewer* GetPreview() const { return m_preview; }

protected:
    // A picture file chosen in the image dialog replaces the picture when it loads.
    virtual bool ChoosePicture(CString& path);
    void updateOkButton();

    afx_msg void OnNameChange();
    afx_msg void OnChoosePicture();

    Gdiplus::Bitmap* m_image;
    CString m_name;
    CAFImageViewer* m_preview;

    DECLARE_MESSAGE_MAP()
};

// Kinds 2 and 5 open the dialog empty, kinds 3 and 6 with the image and the name; both come back
// (the caller owns the image). The dialog's result, or 0 without a dialog for any other kind.
INT_PTR ShowFolderPropsDialog(int kind, CWnd* parent, Gdiplus::Bitmap*& image, CString& name);
