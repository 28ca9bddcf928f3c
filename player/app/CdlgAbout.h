// The About box: the user manual, a rich-text document that the program carries bzip2-compressed
// in its resources, shown read-only in a resizable dialog.
#pragma once

#include "framework/dialogs/CAFDialogImpl.h"

#include <string>

class CdlgAbout : public CAFDialogImpl {
    DECLARE_DYNAMIC(CdlgAbout)
public:
    explicit CdlgAbout(CWnd* parent);

    // The manual's text: the resource decompressed, or the resource's bytes as they are when they
    // are not a complete bzip2 stream; empty without the resource.
    static std::string LoadManual();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSize(UINT type, int cx, int cy);

    CWnd* m_parent;

    DECLARE_MESSAGE_MAP()
};

// Copies the small and big icons of the window's top-level window into the dialog.
void CopyMainWindowIcons(CWnd* from, CWnd* dialog);
