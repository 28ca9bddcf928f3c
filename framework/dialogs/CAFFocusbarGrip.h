// CAFFocusbarGrip: the small button in a framework dialog's corner that opens and closes the
// dialog's floating focus bar and keeps it beside the dialog: left of it, or right of it when
// the dialog is too close to the left screen edge (the grip then sits in the top-right corner
// with its picture mirrored).
#pragma once

#include "framework/core/FrameworkStartup.h"
#include "framework/dialogs/CAFImageButton.h"
#include "framework/dialogs/FrameworkDialogLinks.h"

class CAFDialogImpl;
class CAFExternalFocusBarDlg;
class CAFFocusbar;

inline constexpr UINT AF_IDC_FOCUSBAR_GRIP = 2215;
inline constexpr UINT AF_IMAGE_FOCUSBAR_GRIP = 3374;

class CAFFocusbarGrip : public CAFImageButton, public IAFFocusBarGrip {
public:
    // Joins the grip list; the dialog owns the grip and deletes it after its own window went.
    explicit CAFFocusbarGrip(CAFDialogImpl* dialog);
    ~CAFFocusbarGrip() override;

    // The grip window in the dialog's corner and the floating dialog with the bar loaded from
    // the dialog's "AFTOOLBAR" resource; false when the resource does not load.
    bool Create();
    using CAFImageButton::Create;

    CAFDialogImpl* GetDialog() const { return m_dialog; }
    CAFExternalFocusBarDlg* GetFloatingDialog() const { return m_floating; }
    CAFFocusbar* GetBar() const;
    bool IsOpen() const { return m_open != 0; }
    bool IsMirrored() const { return m_mirrored != 0; }
    int GetImageWidth() const { return m_width; }
    int GetImageHeight() const { return m_height; }

    // What the dialog reports about its controls.
    LRESULT Notify(AFGripNotification kind, WPARAM control, LPARAM value);

    // IAFFocusBarGrip
    HWND GetGripWindow() override { return m_hWnd; }
    HWND GetGripDialog() override;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnRealign(WPARAM, LPARAM);
    // The grip image from the source image, mirrored when asked.
    void refreshImage(bool mirrored);
    void destroyFloatingDialog();

    CAFDialogImpl* m_dialog;
    Gdiplus::Bitmap* m_source = nullptr;  // IMAGE 3374, shared
    int m_width = 0;
    int m_height = 0;
    BYTE m_open = 0;
    BYTE m_mirrored = 0;
    CAFExternalFocusBarDlg* m_floating = nullptr;

    DECLARE_MESSAGE_MAP()
};
