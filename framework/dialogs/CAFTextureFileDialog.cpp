/*
 * Offers a file dialog for textures and turns the chosen file into a path and a name. The
 * constructor gives the base dialog the initial name in path form and keeps the original spelling
 * for GetInitialName. GetSelection starts from the file name alone and, when asked to resolve,
 * loads the texture to replace the path and name with what the engine reports.
 */
#include "framework/dialogs/CAFTextureFileDialog.h"

#include "engine/core/LoadedPart_.h"
#include "engine/core/TextureFunctions.h"
#include "engine/render/Texture_.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/dialogs/AFDialogStrings.h"

#include <cstring>

namespace {

// A texture name with its first '>' as the path separator.
CString texturePath(LPCSTR name)
{
    // A null name becomes an empty path. Only the first separator is changed, so "Wood>Oak>1"
    // gives "Wood\Oak>1".
    CString path = name ? name : "";
    int at = path.Find('>');
    if (at >= 0) path.SetAt(at, '\\');
    return path;
}

}  // namespace

IMPLEMENT_DYNAMIC(CAFTextureFileDialog, CAFImageFileDialog)

CAFTextureFileDialog::CAFTextureFileDialog(BOOL open, LPCSTR defaultExtension, LPCSTR initialFileName, DWORD flags,
                                           LPCSTR filter, CWnd* parent, UINT templateId, UINT placeholderId)
    : CAFImageFileDialog(open, defaultExtension, texturePath(initialFileName), flags, filter, parent, templateId,
                         placeholderId),
      m_initialName(initialFileName ? initialFileName : "")
{
}

UINT CAFTextureFileDialog::GetFileCategory() { return AF_IDS_TEXTURE_CATEGORY; }

bool CAFTextureFileDialog::GetSelection(CString& path, CString& name, bool resolve)
{
    CString chosen = GetPathName();
    if (chosen.IsEmpty()) return false;
    path = chosen;
    int slash = chosen.ReverseFind('\\');
    // Without a backslash the whole text counts as the file name; "C:\Maps\Oak.bmp" leaves "Oak".
    name = PathWithoutExtension(slash >= 0 ? chosen.Mid(slash + 1) : chosen);
    if (!resolve) return true;
    Texture_* texture = nullptr;
    // A texture that fails to load is no failure of the selection: the path and name taken from
    // the file stand, and the result is still true.
    if (SUCCEEDED(LoadTexture(chosen, nullptr, &texture)) && texture) {
        char* partName = nullptr;
        char* location = nullptr;
        if (SUCCEEDED(LoadedPartGetNames(texture, &partName, &location))) {
            // The CString takes a copy, so the location can be freed below.
            if (location && *location) path = location;
            // The engine object's own name, when it has one.
            CString objectName;
            if (GetObjectNameString(texture, objectName) && !objectName.IsEmpty()) name = objectName;
            FreeLoadedPartNames(&partName, &location);
        }
        // The texture was loaded only to be asked for its names, so its reference is given back
        // here.
        ReleaseTexture(&texture);
    }
    return true;
}

// The application's factory of texture dialogs (DialogWiring.cpp registers it).
CAFTextureFileDialog* AFMakeTextureFileDialog(BOOL openDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                                              LPCSTR filter, CWnd* parent)
{
    return new CAFTextureFileDialog(openDialog, defaultExtension, fileName, flags, filter, parent,
                                    AF_IDD_TEXTURE_FILE_DIALOG, AF_IDC_PREVIEW_PLACEHOLDER);
}
