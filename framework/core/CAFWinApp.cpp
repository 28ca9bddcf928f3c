/*
 * Supplies the application object's shared services and the default answers that a derived
 * application overrides. Costly things such as the formula scope, materials, cursors and the drag
 * manager are made on first request and kept in members, and the destructor lets go of the counted
 * and owned ones. Several settings use a negative member value for "not read yet", so the getter
 * fills it once from the profile or an option. Image and string loading goes from a numeric id
 * through overridable remapping to the resource or file. The free AF functions at the end find the
 * running application and pass the call on, with a plain fallback when there is none.
 */
#include "framework/core/CAFWinApp.h"

#include "engine/core/MaterialFunctions.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "framework/core/ABScope.h"
#include "framework/core/CCmdUIEx.h"
#include "framework/core/ClipboardFormats.h"
#include "framework/core/DragManager.h"
#include "framework/core/FeatureManager.h"
#include "framework/core/FrameworkCacheFile.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/core/InstallPaths.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/core/ToolBarManagerLink.h"
#include "framework/core/UiAssistant.h"
#include "htmlhelp/HtmlHelp.h"
#include "mfc/FrameWnd.h"
#include "mfc/Menu.h"
#include "mfc/ModuleState.h"
#include "mfc/RecentFileList.h"
#include "mfc/ThreadState.h"
#include "mfc/ToolTipCtrl.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/kernel/DebugOutput.h"
#include "win32/kernel/Locale.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/Resources.h"
#include "win32/kernel/Version.h"
#include "win32/user/Cursors.h"
#include "win32/user/Menu.h"
#include "win32/user/Painting.h"
#include "win32/user/ResourceIcons.h"
#include "win32/user/SystemMetrics.h"
#include "comctl/CommCtrl.h"
#include "com/Initialize.h"

#include <cstdio>
#include <exception>
#include <new>

IMPLEMENT_DYNAMIC(CAFWinApp, CWinApp)
IMPLEMENT_DYNAMIC(CAFWinAppImpl, CAFWinApp)

BEGIN_MESSAGE_MAP(CAFWinAppImpl, CAFWinApp)
    ON_COMMAND_RANGE(ID_AF_LANGUAGE_AUTOMATIC, ID_AF_LANGUAGE_LAST, &CAFWinAppImpl::OnLanguageCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_AF_LANGUAGE_AUTOMATIC, ID_AF_LANGUAGE_LAST, &CAFWinAppImpl::OnUpdateLanguageCommand)
END_MESSAGE_MAP()

namespace {

void debugLine(const CString& text)
{
    if (!text.IsEmpty()) ::OutputDebugStringA(text);
}

// Keeps the framework's registrations of messages and clipboard formats in every program.
void keepRegistrations()
{
    size_t count = 0;
    AFGetFrameworkMessages(count);
    AFGetClipboardFormats(count);
}

// The window framework's tooltip control of the thread (made once a window with tooltips
// enabled had the mouse over it); null before that.
HWND threadToolTipWindow()
{
    CToolTipCtrl* tip = AfxGetThreadState()->m_pToolTip;
    return tip ? tip->GetSafeHwnd() : nullptr;
}

// The held pointer keeps one reference for the application, and each caller gets another that it
// must release. When creation fails, held stays null, the caller gets null, and the next call
// tries again.
Material_* withReference(Material_*& held, float red, float green, float blue, float alpha)
{
    if (!held) CreateMaterialFromColor(red, green, blue, alpha, &held);
    if (held) MaterialAddRef(held);
    return held;
}

}  // namespace

CAFWinAppImpl::CAFWinAppImpl(LPCSTR lpszAppName) : CAFWinApp(lpszAppName) { keepRegistrations(); }

// Virtual calls made from here reach this class's versions, since the derived part is already
// gone.
CAFWinAppImpl::~CAFWinAppImpl()
{
    delete m_dragManager;
    m_dragManager = nullptr;
    // Passing null only releases the held assistant; the language and option steps are skipped.
    SetUiAssistant(nullptr);
    ReleaseMaterials();
    delete m_materialCacheFile;
    m_materialCacheFile = nullptr;
    // Normally released by ExitInstance; an application that never ran its exit lets go here.
    if (m_formulaScope) {
        m_formulaScope->Release();
        m_formulaScope = nullptr;
    }
    // Comes after the releases above, so that they are done before the restart begins.
    if (m_restart) Restart();
}

void CAFWinAppImpl::ReleaseMaterials()
{
    ReleaseMaterial(&m_greyMaterial);
    ReleaseMaterial(&m_translucentMaterial);
    ReleaseMaterial(&m_redMaterial);
    // Without a started engine the release call does nothing: the engine freed them with itself.
    m_greyMaterial = m_translucentMaterial = m_redMaterial = nullptr;
    ClearMaterialCache();
}

BOOL CAFWinAppImpl::InitInstance()
{
    // A preset 0 keeps GetToolTipTiming from reading the profile, because it does so only while
    // the value is negative.
    if (IsOptionEnabled(4)) m_toolTipTiming = 0;
    return InitFramework(false, false);
}

BOOL CAFWinAppImpl::PreTranslateMessage(MSG* pMsg)
{
    // HTML Help has to see messages before the normal translation so that the keyboard works in
    // its windows; a nonzero result means it has used up the message.
    if (::HtmlHelpA(nullptr, nullptr, HH_PRETRANSLATEMESSAGE, reinterpret_cast<DWORD_PTR>(pMsg))) return TRUE;
    return CWinApp::PreTranslateMessage(pMsg);
}

void CAFWinAppImpl::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    CWnd* main = AfxGetMainWnd();
    HWND window = main ? main->GetSafeHwnd() : nullptr;
    // Ends capture and tracking modes in the main window before a help window opens over it.
    if (window) main->PrepareForHelp();
    // A prompt context, if set, wins over dwData and loses its 0x30000 base: 0x3E100 becomes
    // 0xE100. Otherwise the low 16 bits of dwData count, so 0x1E145 becomes 0xE145.
    DWORD context = m_dwPromptContext != 0 ? m_dwPromptContext - 0x30000 : static_cast<DWORD>(dwData & 0xFFFF);
    CString line;
    switch (nCmd) {
    case HELP_CONTEXT:
        line.Format("Calling HtmlHelp for context %u (0x%x)\n", context, context);
        debugLine(line);
        // A derived application that returns true has shown the help itself, and HTML Help is not
        // called.
        if (!HandleHelpContext(context)) ::HtmlHelpA(window, m_pszHelpFilePath, HH_HELP_CONTEXT, context);
        break;
    case HELP_INDEX: ::HtmlHelpA(window, m_pszHelpFilePath, HH_DISPLAY_INDEX, 0); break;
    case HELP_FINDER: ::HtmlHelpA(window, m_pszHelpFilePath, HH_DISPLAY_TOC, 0); break;
    default:
        line.Format("WinApp->WinHelp called with unknown command: %d\n", nCmd);
        debugLine(line);
        break;
    }
}

// Cuts the folder and the last extension from the executable's path and keeps the result:
// "C:\Apps\Sample.v2.exe" gives "Sample.v2".
CString CAFWinAppImpl::GetModuleTitle()
{
    if (!m_moduleTitleKnown) {
        CString file = ExecutablePath();
        int slash = file.ReverseFind('\\');
        if (slash >= 0) file = file.Mid(slash + 1);
        int dot = file.ReverseFind('.');
        // With > 0 rather than >= 0, a name whose only dot comes first is not cut down to nothing.
        if (dot > 0) file = file.Left(dot);
        m_moduleTitle = file;
        m_moduleTitleKnown = true;
    }
    return m_moduleTitle;
}

CString CAFWinAppImpl::GetAppTitle() { return CString(m_pszAppName); }
bool CAFWinAppImpl::IsSplashSuppressed() { return false; }
bool CAFWinAppImpl::ShouldShowSplash(bool) { return !IsSplashSuppressed(); }

// The application holds one reference until its exit and the caller gets a second one to release.
// Null comes back only when the scope can't be allocated.
IABScope* CAFWinAppImpl::GetFormulaScope()
{
    if (!m_formulaScope) {
        CABScopeImpl* scope = new (std::nothrow) CABScopeImpl();
        if (!scope) return nullptr;
        // A new scope counts 0 references, so this one becomes the application's own.
        scope->AddRef();
        // The operator keywords by their translated names: NOT, AND, OR.
        const UINT keywordStrings[] = {54052, 54053, 54054};
        for (int i = 0; i < 3; ++i) {
            CString name;
            AFLoadString(keywordStrings[i], name);
            // The numbers are -12, -13 and -14. Being negative, they make IsKeyword true and
            // IsFunction false, and they can't collide with an index in the function table.
            scope->SetValue(name, ABTypedValue::Function(-(12 + i)));
        }
        // Stored before the functions are registered, so a request for the scope during
        // registration finds this one instead of building another.
        m_formulaScope = scope;
        RegisterFormulaFunctions(m_formulaScope);
    }
    m_formulaScope->AddRef();
    return m_formulaScope;
}

// Takes a reference of its own to the new assistant, then tells it the language and the options
// that are on. Options that are off are not reported.
void CAFWinAppImpl::SetUiAssistant(IAFUiAssistant* assistant)
{
    if (m_uiAssistant) m_uiAssistant->Release();
    m_uiAssistant = assistant;
    if (!assistant) return;
    assistant->AddRef();
    LANGID language = 0;
    // A chosen language wins; without one, the language of the user's Windows interface is used.
    if (m_languageIndex >= 0 && !m_languages.empty()) {
        language = m_languages[static_cast<size_t>(m_languageIndex)];
    } else {
        HMODULE kernel = ::LoadLibraryA("Kernel32.dll");
        using UiLanguageProc = LANGID (*)();
        // The function is looked up at run time because old Windows releases do not export it, and
        // a direct import would keep the program from starting there. The fallback is the user's
        // regional language.
        auto uiLanguage = kernel ? reinterpret_cast<UiLanguageProc>(reinterpret_cast<void*>(::GetProcAddress(kernel, "GetUserDefaultUILanguage")))
                                 : nullptr;
        language = uiLanguage ? uiLanguage() : ::GetUserDefaultLangID();
        // The library may be let go only after the call through its function pointer.
        if (kernel) ::FreeLibrary(kernel);
    }
    assistant->SetUiLanguage(language);
    if (IsOptionEnabled(14)) assistant->EnableTooltipHints();
    if (IsUiAssistantOptionSet()) assistant->EnableAssistantOption();
    if (IsOptionEnabled(59)) assistant->EnableGuidance();
    if (IsFeatureEnabled(347)) assistant->EnableExtendedHelp();
}

IAFUiAssistant* CAFWinAppImpl::GetUiAssistant() { return m_uiAssistant; }
void* CAFWinAppImpl::ReservedPointer1() { return nullptr; }

HICON CAFWinAppImpl::GetMainIcon() { return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(128)); }

// Searches the image module first and then the framework's resource module. The output tells which
// module the resource must be loaded from. Judge success by the return value, as a null module
// handle also stands for the executable itself.
HRSRC CAFWinAppImpl::FindAppResource(UINT id, LPCSTR type, HMODULE* module)
{
    if (module) *module = nullptr;
    HRSRC found = ::FindResourceA(m_imageModule, MAKEINTRESOURCEA(id), type);
    if (found) {
        if (module) *module = m_imageModule;
        return found;
    }
    HMODULE resources = AfxGetResourceHandle();
    found = ::FindResourceA(resources, MAKEINTRESOURCEA(id), type);
    if (found && module) *module = resources;
    return found;
}

HICON CAFWinAppImpl::LoadAppIcon(UINT id)
{
    HICON icon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    // The image module is tried second here. The null test matters, since LoadIcon with a null
    // module looks among the system's predefined icons.
    if (!icon && m_imageModule) icon = ::LoadIconA(m_imageModule, MAKEINTRESOURCEA(id));
    return icon;
}

bool CAFWinAppImpl::LoadAppString(UINT id, CString& text)
{
    UINT other = 0;
    // If the remapped string can't be loaded, the original id still gets its chance.
    if (RemapStringId(id, other) && text.LoadString(other)) return true;
    return text.LoadString(id) != FALSE;
}

CRecentFileList* CAFWinAppImpl::GetRecentFileList() { return m_pRecentFileList; }

// Cursor resources come in pairs: for id 200 the colour cursor is 200 and its substitute 201.
// Whichever is loaded is kept under 200. A failed load is not remembered, so the next call tries
// again.
HCURSOR CAFWinAppImpl::LoadAppCursor(UINT id)
{
    // Repeated requests for the same cursor are answered without a search of the map.
    if (m_lastCursor && m_lastCursorId == id) return m_lastCursor;
    auto cached = m_cursors.find(id);
    if (cached != m_cursors.end()) return cached->second;
    UINT resource = AreColorCursorsUsable() ? id : id + 1;
    auto cursor = static_cast<HCURSOR>(
        ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resource), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_COLOR));
    if (cursor) {
        m_cursors[id & ~1u] = cursor;
        m_lastCursorId = id;
        m_lastCursor = cursor;
    }
    return cursor;
}

// Decides once and keeps the answer, so a later change of display settings goes unnoticed.
bool CAFWinAppImpl::AreColorCursorsUsable()
{
    if (m_colorCursors < 0) {
        bool usable = true;
        // The high bit is set on the Windows 95 family and clear on the NT family.
        if (::GetVersion() & 0x80000000u) usable = false;
        BOOL shadow = TRUE;
        // Only a successful query that reports cursor shadows switched off counts against colour
        // cursors; a failed query changes nothing.
        if (usable && ::SystemParametersInfoA(SPI_GETCURSORSHADOW, 0, &shadow, 0) && !shadow) usable = false;
        if (usable) {
            HDC screen = ::GetDC(nullptr);
            int bits = screen ? ::GetDeviceCaps(screen, BITSPIXEL) : 0;
            if (screen) ::ReleaseDC(nullptr, screen);
            // A 24-bit screen falls short and a 32-bit one passes. Without a screen context bits
            // is 0, which fails too.
            if (bits < 25) usable = false;
        }
        m_colorCursors = usable ? 1 : 0;
    }
    return m_colorCursors == 1;
}

void CAFWinAppImpl::CacheCursor(UINT id, HCURSOR cursor) { m_cursors[id] = cursor; }
void CAFWinAppImpl::Reserved2() {}

// Without a stored placement the window opens maximized. The floating bars follow once the main
// window has its place.
void CAFWinAppImpl::RestoreMainWindowPlacement()
{
    CWnd* main = AfxGetMainWnd();
    if (!main) return;
    WINDOWPLACEMENT placement{};
    if (LoadMainWindowPlacement(placement)) main->SetWindowPlacement(&placement);
    else main->ShowWindow(SW_SHOWMAXIMIZED);
    AFToolBarManagerRestoreFloatingBars(main);
}

// The application owns the manager, so callers must not delete it. A failure while making it gives
// null instead of an exception, and the next call tries again.
IDragManager* CAFWinAppImpl::GetDragManager()
{
    if (!m_dragManager) {
        try {
            m_dragManager = new CAFDragManager();
        } catch (...) {
            m_dragManager = nullptr;
        }
    }
    return m_dragManager;
}

bool CAFWinAppImpl::IsMaterialSupportEnabled() { return true; }
// While this answers false, LoadMaterialResource makes no map and each request loads its file
// anew.
bool CAFWinAppImpl::IsMaterialCacheEnabled() { return false; }

// Gives back the map's own references; materials that callers still hold live on. Recorded
// failures are forgotten as well, so those ids can be tried again.
void CAFWinAppImpl::ClearMaterialCache()
{
    if (!m_materialMap) return;
    for (auto& entry : *m_materialMap) ReleaseMaterial(&entry.second);
    delete m_materialMap;
    m_materialMap = nullptr;
}

bool CAFWinAppImpl::LoadMaterialById(UINT id, Material_** material)
{
    if (!IsMaterialSupportEnabled()) return false;
    if (UseAlternateImages()) {
        CString alternate;
        // An alternate lies 200 above the normal id: 1000 is tried as 1200 first. With no file
        // name there, or after a failed load, the normal id is used.
        if (AFLoadString(id + 200, alternate) && !alternate.IsEmpty() && LoadMaterialResource(id + 200, material))
            return true;
    }
    return LoadMaterialResource(id, material);
}

bool CAFWinAppImpl::LoadTextureById(UINT id, Model_** handle)
{
    if (!IsMaterialSupportEnabled()) return false;
    // Alternate models lie 50 above the normal id, so 1000 is tried as 1050 first.
    if (UseAlternateImages() && LoadTextureResource(id + 50, handle)) return true;
    return LoadTextureResource(id, handle);
}

Material_* CAFWinAppImpl::GetDefaultMaterial() { return withReference(m_greyMaterial, 0.66f, 0.66f, 0.66f, 1.0f); }
Material_* CAFWinAppImpl::GetTranslucentMaterial() { return withReference(m_translucentMaterial, 1.0f, 1.0f, 1.0f, 0.5f); }
Material_* CAFWinAppImpl::GetRedMaterial() { return withReference(m_redMaterial, 1.0f, 0.0f, 0.0f, 1.0f); }

// On entry *material must be null or a reference the caller owns, because success releases it and
// puts a new reference in its place. Failure leaves it untouched.
bool CAFWinAppImpl::LoadMaterialResource(UINT id, Material_** material)
{
    if (!IsMaterialSupportEnabled() || !material) return false;
    if (m_materialMap) {
        auto found = m_materialMap->find(id);
        if (found != m_materialMap->end()) {
            // A null entry records an earlier failed load, so the file is not tried again.
            if (!found->second) return false;
            // The map's own reference keeps the cached material alive even when the caller passes
            // in that same material and gives up its reference here.
            ReleaseMaterial(material);
            MaterialAddRef(found->second);
            *material = found->second;
            return true;
        }
    }
    CString file;
    // The mapped id names a string resource whose text is the material's file. An empty text ends
    // the attempt without a cache entry.
    AFLoadString(MapResourceId(id), file);
    if (file.IsEmpty()) return false;
    if (IsMaterialCacheEnabled() && !m_materialMap) m_materialMap = new std::map<UINT, Material_*>();
    Material_* loaded = nullptr;
    HRESULT result;
    {
        // The inner block limits the assistant's watch to the load itself; it ends before the
        // result is handled.
        UiAssistantScope scope;
        result = LoadMaterial(file, &loaded);
    }
    if (result >= 0 && loaded) {
        ReleaseMaterial(material);
        *material = loaded;
        if (m_materialMap) {
            // The caller takes over the reference from the load, so the map needs one of its own.
            MaterialAddRef(loaded);
            (*m_materialMap)[id] = loaded;
        }
        return true;
    }
    if (m_materialMap) (*m_materialMap)[id] = nullptr;
    return false;
}

// Follows the same ownership rule as LoadMaterialResource for *handle, but keeps no cache: each
// call loads the file again.
bool CAFWinAppImpl::LoadTextureResource(UINT id, Model_** handle)
{
    if (!IsMaterialSupportEnabled() || !handle) return false;
    CString file;
    AFLoadString(id, file);
    if (file.IsEmpty()) return false;
    Model_* loaded = nullptr;
    HRESULT result;
    {
        UiAssistantScope scope;
        result = LoadModel(file, &loaded);
    }
    if (result < 0 || !loaded) return false;
    ReleaseModel(handle);
    *handle = loaded;
    return true;
}

CABMaterialCacheFile* CAFWinAppImpl::GetMaterialCacheFile()
{
    // Made on first request and owned by the application. The result is null when materials are
    // switched off or memory runs out.
    if (!m_materialCacheFile && IsMaterialSupportEnabled()) m_materialCacheFile = new (std::nothrow) CABMaterialCacheFile();
    return m_materialCacheFile;
}

UINT CAFWinAppImpl::MapResourceId(UINT id) { return id; }
// Nothing is enabled here, so the easy mode functions, which ask for feature 249, have no effect
// until a derived class answers otherwise.
bool CAFWinAppImpl::IsFeatureEnabled(const UINT&) { return false; }
bool CAFWinAppImpl::IsOptionEnabled(const UINT& id) { return id == 2; }
bool CAFWinAppImpl::ReservedTest1(UINT) { return false; }
bool CAFWinAppImpl::ReservedTest2() { return false; }
void* CAFWinAppImpl::ReservedPointer3() { return nullptr; }

CString CAFWinAppImpl::GetVersionText(bool preferFirst)
{
    if (!m_versionsLoaded) {
        AFLoadString(2403, m_versionFirst);
        AFLoadString(2430, m_versionSecond);
        m_versionsLoaded = true;
    }
    // When the preferred text is empty the other one stands in, so the result is empty only if
    // both are.
    const CString& chosen = preferFirst ? m_versionFirst : m_versionSecond;
    const CString& other = preferFirst ? m_versionSecond : m_versionFirst;
    return chosen.IsEmpty() ? other : chosen;
}

int CAFWinAppImpl::ReservedValue4(UINT_PTR, UINT_PTR) { return 0; }
Gdiplus::Bitmap* CAFWinAppImpl::GetBandImage(Gdiplus::Bitmap* defaultImage, int, UINT) { return defaultImage; }
int CAFWinAppImpl::ReservedValue5(UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR) { return 0; }

CDashStyleCB* CAFWinAppImpl::CreateDashStyleComboEx(void* lineStyle, CWnd* dialog, UINT id)
{
    // The dash style lies two 32-bit fields into the line-style record.
    return CreateDashStyleCombo(static_cast<uint8_t*>(lineStyle) + 8, dialog, id);
}

void* CAFWinAppImpl::ReservedPointer6() { return nullptr; }
void* CAFWinAppImpl::ReservedPointer7() { return nullptr; }
int CAFWinAppImpl::ReservedValue8(UINT_PTR) { return 0; }
int CAFWinAppImpl::ReservedValue9(UINT_PTR) { return 0; }
int CAFWinAppImpl::ReservedValue10(UINT_PTR, UINT_PTR, UINT_PTR) { return 0; }
bool CAFWinAppImpl::ReservedTest11(UINT_PTR, UINT_PTR) { return false; }
int CAFWinAppImpl::ReservedValue12(UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR) { return 0; }
int CAFWinAppImpl::ReservedValue13(UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR) { return 0; }
int CAFWinAppImpl::ReservedValue14(UINT_PTR, UINT_PTR, UINT_PTR) { return 0; }
void* CAFWinAppImpl::GetProgressUi() { return nullptr; }
void* CAFWinAppImpl::GetPdfService(int) { return nullptr; }

int CAFWinAppImpl::GetToolTipTiming()
{
    // The stored value is read once and defaults to 1. In ApplyToolTipDelay 0 is the short delay,
    // 1 the control's default and 2 the long one.
    if (m_toolTipTiming < 0) m_toolTipTiming = static_cast<int>(GetProfileInt("Global", "ToolTipTiming", 1));
    return m_toolTipTiming;
}

void CAFWinAppImpl::SetToolTipTiming(int value, bool persist)
{
    // The comparison has to come before the assignment below, so that only a changed value is
    // written to the profile.
    if (value != m_toolTipTiming && persist) WriteProfileInt("Global", "ToolTipTiming", value);
    m_toolTipTiming = value;
    ApplyToolTipTiming();
}

void ApplyToolTipDelay(HWND tooltip, int timing)
{
    if (!tooltip || !::IsWindow(tooltip)) return;
    constexpr int kLongDelay = 90000;
    int current = static_cast<int>(::SendMessageA(tooltip, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
    // The message carries 16 bits: the long delay arrives cut to them, and counts as long then.
    int currentTiming = current == 25 ? 0 : current == kLongDelay || current == (kLongDelay & 0xFFFF) ? 2 : 1;
    // The control is left alone when its delay already falls in the wanted class. A delay that is
    // neither short nor long counts as class 1.
    if (currentTiming == timing) return;
    // -1 makes the control go back to its default delay. The long delay of 90000 is cut to 90000 -
    // 65536 = 24464 ms on its way, which the test above still takes for timing 2.
    int delay = timing == 0 ? 25 : timing == 1 ? -1 : timing == 2 ? kLongDelay : 1;
    ::SendMessageA(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(delay, 0));
}

void CAFWinAppImpl::ApplyToolTipTiming() { ApplyToolTipDelay(threadToolTipWindow(), GetToolTipTiming()); }

bool CAFWinAppImpl::ReservedTest15(UINT_PTR) { return false; }

const UINT* CAFWinAppImpl::GetAddOnToolBarIds(int& count)
{
    count = 0;
    return nullptr;
}

bool CAFWinAppImpl::IsUiAssistantOptionSet() { return false; }
bool CAFWinAppImpl::ReservedTest16() { return false; }

bool CAFWinAppImpl::IsEasyMode()
{
    if (!IsFeatureEnabled(249)) return false;
    // Easy mode is on by default when the profile has no value.
    if (m_easyMode < 0) m_easyMode = static_cast<int>(GetProfileInt("EasyMode", "UseEasyMode", 1));
    return m_easyMode == 1;
}

// The order matters: the old toolbar state is saved first, then the mode changes, then the feature
// table and the toolbars are loaded again for the new mode. Main windows without the mode-switch
// interface just miss the two notifications.
void CAFWinAppImpl::SetEasyMode(bool on)
{
    if (!IsFeatureEnabled(249)) return;
    CWnd* main = AfxGetMainWnd();
    auto* frame = dynamic_cast<IAFModeSwitchFrame*>(main);
    if (frame) frame->OnModeSwitchBegin(on);
    // Must run while m_easyMode still holds the old mode, since these are the old mode's toolbars.
    AFToolBarManagerSaveConfig();
    m_easyMode = on ? 1 : 0;
    WriteProfileInt("EasyMode", "UseEasyMode", on ? 1 : 0);
    CString configPath;
    AFToolBarManagerGetConfigPath(configPath);
    CABFeatureManagerInterface* features = GetFeatureManager();
    // The feature manager learns the mode before it loads its table.
    features->SetEasyMode(on);
    features->LoadTable(configPath, "");
    AFToolBarManagerResetToolBarRecords();
    AFToolBarManagerReloadConfig(configPath);
    // The layout is recalculated once the reloaded toolbars are in place.
    if (auto* frameWnd = dynamic_cast<CFrameWnd*>(main)) frameWnd->RecalcLayout(TRUE);
    AFToolBarManagerApplyMenuBlob();
    if (frame) frame->OnModeSwitchEnd(on);
}

void CAFWinAppImpl::RegisterExitCleaner(IPreAppExitCleaner* cleaner)
{
    if (cleaner) m_exitCleaners.insert(cleaner);
}

void CAFWinAppImpl::UnregisterExitCleaner(IPreAppExitCleaner* cleaner) { m_exitCleaners.erase(cleaner); }
bool CAFWinAppImpl::HandleHelpContext(DWORD) { return false; }

bool CAFWinAppImpl::EditAliasList(bool, std::vector<CString>&, const std::vector<CString>&) { return false; }
bool CAFWinAppImpl::PickLanguage(WORD&, const std::vector<WORD>&) { return false; }
void CAFWinAppImpl::OnModalDialogBegin(CDialog*) {}
void CAFWinAppImpl::OnModalDialogEnd(CDialog*) {}

// Returns false only when the string can't be loaded.
bool CAFWinAppImpl::ShowHelpPopup(CWnd* window, UINT id, int x, int y)
{
    CString text;
    if (!AFLoadString(id, text)) return false;
    int lineBreak = text.Find('\n');
    // Only the part after the first line break is shown: "Save the file\nSave" gives "Save". A
    // text without a break is shown whole.
    if (lineBreak >= 0) text = text.Mid(lineBreak + 1);
    HH_POPUP popup{};
    popup.cbStruct = sizeof popup;
    // Points into the local string, which must stay alive and unchanged until the help call
    // returns.
    popup.pszText = text;
    popup.pt = POINT{x, y};
    // -1 asks help for its default colours, and below for its default margins.
    popup.clrForeground = static_cast<COLORREF>(-1);
    popup.clrBackground = static_cast<COLORREF>(-1);
    popup.rcMargins = RECT{-1, -1, -1, -1};
    // Help was asked: the request counts as handled, whatever help makes of it.
    ::HtmlHelpA(window ? window->GetSafeHwnd() : nullptr, nullptr, HH_DISPLAY_TEXT_POPUP, reinterpret_cast<DWORD_PTR>(&popup));
    return true;
}

void CAFWinAppImpl::GetSplashText(CString& text) { text.Empty(); }
CWnd* CAFWinAppImpl::GetSplashOwner(CWnd*) { return nullptr; }

bool CAFWinAppImpl::IsSplashOptionSet()
{
    // The option is asked once; later changes to it are not seen.
    if (m_splashOption < 0) m_splashOption = IsOptionEnabled(58) ? 1 : 0;
    return m_splashOption == 1;
}

bool CAFWinAppImpl::IsResourceDllRejected() { return false; }
void CAFWinAppImpl::LoadStdProfileSettings(UINT nMaxMRU) { CWinApp::LoadStdProfileSettings(nMaxMRU); }
bool CAFWinAppImpl::UseAlternateImages() { return false; }
bool CAFWinAppImpl::RemapStringId(UINT, UINT&) { return false; }
// COM being already initialized on the thread (S_FALSE) counts as success too. Each success needs
// one matching UninitCom on the same thread.
bool CAFWinAppImpl::InitCom() { return ::CoInitialize(nullptr) >= 0; }
void CAFWinAppImpl::UninitCom() { ::CoUninitialize(); }

// The UI assistant's watch over an engine load.
UiAssistantScope::UiAssistantScope()
{
    // Without an assistant m_object is left alone, and the destructor then has nothing to release.
    if (IAFUiAssistant* assistant = AFGetUiAssistant()) m_object = assistant->BeginEngineLoad();
}

UiAssistantScope::~UiAssistantScope()
{
    if (!m_object) return;
    // An exception must not leave a destructor: it would end the program, even if the scope is
    // only being unwound by another exception from the load.
    try {
        m_object->Release();
    } catch (...) {
    }
    m_object = nullptr;
}

// Forwarders.

CAFWinApp* AFGetApp() { return dynamic_cast<CAFWinApp*>(AfxGetApp()); }
// Gives null when there is no application object yet or when it is of another class.
CAFWinAppImpl* AFGetAppImpl() { return dynamic_cast<CAFWinAppImpl*>(AfxGetApp()); }

Gdiplus::Bitmap* AFGetImage(UINT id)
{
    CAFWinApp* app = AFGetApp();
    return app ? app->GetImage(id) : nullptr;
}

Gdiplus::Bitmap* AFGetSharedImage(UINT id)
{
    CAFWinApp* app = AFGetApp();
    return app ? app->GetSharedImage(id) : nullptr;
}

bool AFIsFeatureEnabled(UINT id)
{
    CAFWinApp* app = AFGetApp();
    return app && app->IsFeatureEnabled(id);
}

bool AFIsOptionEnabled(UINT id)
{
    CAFWinApp* app = AFGetApp();
    return app && app->IsOptionEnabled(id);
}

IDragManager* AFGetDragManager()
{
    CAFWinApp* app = AFGetApp();
    return app ? app->GetDragManager() : nullptr;
}

HICON AFGetMainIcon()
{
    CAFWinApp* app = AFGetApp();
    return app ? app->GetMainIcon() : nullptr;
}

HCURSOR AFLoadCursor(UINT id)
{
    CAFWinApp* app = AFGetApp();
    return app ? app->LoadAppCursor(id) : nullptr;
}

Gdiplus::Bitmap* AFGetBandImage(Gdiplus::Bitmap* defaultImage, int kind, UINT id)
{
    CAFWinApp* app = AFGetApp();
    // Without a framework application the caller's own image comes back, not null.
    return app ? app->GetBandImage(defaultImage, kind, id) : defaultImage;
}

bool AFPickLanguage(WORD& language, const std::vector<WORD>& languages)
{
    CAFWinApp* app = AFGetApp();
    return app && app->PickLanguage(language, languages);
}

void* AFGetProgressUi()
{
    CAFWinApp* app = AFGetApp();
    return app ? app->GetProgressUi() : nullptr;
}

void* AFGetPdfService(int kind)
{
    CAFWinApp* app = AFGetApp();
    return app ? app->GetPdfService(kind) : nullptr;
}

IAFUiAssistant* AFGetUiAssistant()
{
    CAFWinApp* app = AFGetApp();
    return app ? app->GetUiAssistant() : nullptr;
}

bool AFLoadString(UINT id, CString& text)
{
    // Going through the application lets its string remapping apply; without one, the string is
    // read straight from the resources.
    if (CAFWinApp* app = AFGetApp()) return app->LoadAppString(id, text);
    return text.LoadString(id) != FALSE;
}

// Returns whether the command may go on with its normal update. An enabled feature leaves the item
// untouched; a disabled one is greyed, marked for removal and, in a menu, deleted.
bool ApplyFeatureToCmdUI(bool enabled, CCmdUI* cmdUI)
{
    if (enabled) return true;
    if (!cmdUI) return false;
    cmdUI->Enable(FALSE);
    cmdUI->SetCheck(AF_CMDUI_REMOVE);
    // Deleting has to come last, because afterwards m_nIndex points at the item that moved up, and
    // the calls above would change that one. Entries with a submenu of their own stay.
    if (cmdUI->m_pMenu && !cmdUI->m_pSubMenu) cmdUI->m_pMenu->DeleteMenu(cmdUI->m_nIndex, MF_BYPOSITION);
    return false;
}
