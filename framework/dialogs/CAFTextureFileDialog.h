// CAFTextureFileDialog: the image dialog that the application's factory hands out for choosing
// textures (child template 2036, preview placeholder 2038). Texture names use '>' where a path
// has '\'; the chosen file can be resolved through the engine's texture loader.
#pragma once

#include "framework/dialogs/CAFImageFileDialog.h"

constexpr UINT AF_IDD_TEXTURE_FILE_DIALOG = 2036;
constexpr UINT AF_IDD_IMAGE_FILE_DIALOG = 2041;
constexpr UINT AF_IDC_PREVIEW_PLACEHOLDER = 2038;

class CAFTextureFileDialog : public CAFImageFileDialog {
    DECLARE_DYNAMIC(CAFTextureFileDialog)
public:
    CAFTextureFileDialog(BOOL open, LPCSTR defaultExtension, LPCSTR initialFileName, DWORD flags, LPCSTR filter,
                         CWnd* parent, UINT templateId = AF_IDD_TEXTURE_FILE_DIALOG,
                         UINT placeholderId = AF_IDC_PREVIEW_PLACEHOLDER);

    // False without a chosen file. Otherwise the full path and the file name without extension;
    // with `resolve` the texture is loaded, and the file the engine loaded and its object name
    // replace them when the engine reports them.
    virtual bool GetSelection(CString& path, CString& name, bool resolve);
    UINT GetFileCategory() override;

    const CString& GetInitialName() const { return m_initialName; }

protected:
    CString m_initialName;
};

// The application's factory of texture dialogs.
CAFTextureFileDialog* AFMakeTextureFileDialog(BOOL openDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                                              LPCSTR filter, CWnd* parent);
