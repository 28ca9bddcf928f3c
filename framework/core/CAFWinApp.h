// CAFWinApp: the framework's application interface. Framework code never holds a typed pointer to
// the application: it takes the current application (AfxGetApp), treats it as a CAFWinApp and
// calls one of these virtual services, or one of the AF... forwarders below, which answer a
// neutral default when there is no application object.
//
// CAFWinAppImpl gives every operation its default; an application derives from it and overrides
// what it needs. The virtual operations keep the order of the framework's interface, reserved
// places included, so that applications built against it agree on the layout.
#pragma once

#include "framework/core/FactoryClasses.h"
#include "mfc/StringT.h"
#include "mfc/WinApp.h"
#include "win32/user/WindowPos.h"

#include <map>
#include <set>
#include <vector>

class CDialog;
class CMenu;
class CRecentFileList;
class CWnd;
class Material_;
class Model_;
namespace Gdiplus {
class Bitmap;
}

struct IABScope;
struct IAFUiAssistant;
struct IDragManager;
class CAFDragManager;
class CAFSplashDisplay;
class CABMaterialCacheFile;

// Called once for every registered object at the start of the application's exit.
struct IPreAppExitCleaner {
    virtual void Cleanup() = 0;

protected:
    ~IPreAppExitCleaner() = default;
};

// Command ids of the language menu: automatic choice, then one per language module.
constexpr UINT ID_AF_LANGUAGE_AUTOMATIC = 27100;
constexpr UINT ID_AF_LANGUAGE_FIRST = 27101;
constexpr UINT ID_AF_LANGUAGE_LAST = 27299;

class CAFWinApp : public CWinApp {
    DECLARE_DYNAMIC(CAFWinApp)
public:
    explicit CAFWinApp(LPCSTR lpszAppName = nullptr) : CWinApp(lpszAppName) {}

    virtual bool BuildLanguageMenu(HMENU menu, bool withAutomatic) = 0;
    virtual CString GetModuleTitle() = 0;
    virtual CString GetAppTitle() = 0;
    virtual bool IsSplashSuppressed() = 0;
    virtual bool ShouldShowSplash(bool atStartup) = 0;
    virtual void GetLocalizedFilePath(LPCSTR extension, bool readOnly, CString& path) = 0;
    virtual void GetLocalizedFilePathFor(LPCSTR baseName, LPCSTR extension, bool readOnly, CString& path) = 0;
    // The global formula scope with one reference for the caller.
    virtual IABScope* GetFormulaScope() = 0;
    virtual void SetUiAssistant(IAFUiAssistant* assistant) = 0;
    virtual IAFUiAssistant* GetUiAssistant() = 0;
    virtual void* ReservedPointer1() = 0;
    virtual HICON GetMainIcon() = 0;
    virtual CString GetProductName() = 0;
    // Null-terminated list of the producer identifiers whose project files the application opens.
    virtual const GUID* const* GetAcceptedProducerIds() = 0;
    // A bitmap of an "IMAGE" resource that the caller owns.
    virtual Gdiplus::Bitmap* GetImage(UINT id) = 0;
    // The same, owned by the image cache.
    virtual Gdiplus::Bitmap* GetSharedImage(UINT id) = 0;
    virtual HRSRC FindAppResource(UINT id, LPCSTR type, HMODULE* module) = 0;
    virtual HICON LoadAppIcon(UINT id) = 0;
    virtual bool LoadAppString(UINT id, CString& text) = 0;
    virtual CRecentFileList* GetRecentFileList() = 0;
    virtual HCURSOR LoadAppCursor(UINT id) = 0;
    virtual bool AreColorCursorsUsable() = 0;
    virtual void CacheCursor(UINT id, HCURSOR cursor) = 0;
    virtual void Reserved2() = 0;
    virtual bool SaveMainWindowPlacement(const WINDOWPLACEMENT& placement) = 0;
    virtual bool LoadMainWindowPlacement(WINDOWPLACEMENT& placement) = 0;
    virtual void RestoreMainWindowPlacement() = 0;
    virtual IDragManager* GetDragManager() = 0;
    virtual bool IsMaterialSupportEnabled() = 0;
    virtual bool IsMaterialCacheEnabled() = 0;
    virtual void ClearMaterialCache() = 0;
    virtual bool LoadMaterialById(UINT id, Material_** material) = 0;
    // The default materials, each with a reference added for the caller.
    virtual Material_* GetDefaultMaterial() = 0;
    virtual Material_* GetTranslucentMaterial() = 0;
    virtual Material_* GetRedMaterial() = 0;
    virtual bool LoadTextureById(UINT id, Model_** handle) = 0;
    virtual CAFTextureFileDialog* CreateTextureFileDialog(BOOL openDialog, LPCSTR defaultExtension, LPCSTR fileName,
                                                          DWORD flags, LPCSTR filter, CWnd* parent) = 0;
    virtual CABMaterialCacheFile* GetMaterialCacheFile() = 0;
    virtual UINT MapResourceId(UINT id) = 0;
    virtual bool IsFeatureEnabled(const UINT& id) = 0;
    virtual bool IsOptionEnabled(const UINT& id) = 0;
    virtual bool ReservedTest1(UINT value) = 0;
    virtual bool ReservedTest2() = 0;
    virtual void* ReservedPointer3() = 0;
    // String 2403 or 2430 (the other one when the chosen one is empty).
    virtual CString GetVersionText(bool preferFirst) = 0;
    virtual int ReservedValue4(UINT_PTR a, UINT_PTR b) = 0;
    virtual CListFrameWithTBs* CreateListFrame(bool toolbar, bool details, UINT iconSize) = 0;
    virtual CTreeFrame* CreateTreeFrame(bool showHiddenNodes, bool showElements, UINT depth) = 0;
    virtual Gdiplus::Bitmap* GetBandImage(Gdiplus::Bitmap* defaultImage, int kind, UINT id) = 0;
    virtual int ReservedValue5(UINT_PTR a, UINT_PTR b, UINT_PTR c, UINT_PTR d, UINT_PTR e) = 0;
    // Bound to the dash-style member of a line-style record.
    virtual CDashStyleCB* CreateDashStyleComboEx(void* lineStyle, CWnd* dialog, UINT id) = 0;
    virtual CDashStyleCB* CreateDashStyleCombo(void* dashStyle, CWnd* dialog, UINT id) = 0;
    virtual CWnd* CreateDashStyleLabelEdit(CCLVIWithEditLabel* item) = 0;
    virtual void* ReservedPointer6() = 0;
    virtual void* ReservedPointer7() = 0;
    virtual int ReservedValue8(UINT_PTR a) = 0;
    virtual int ReservedValue9(UINT_PTR a) = 0;
    virtual int ReservedValue10(UINT_PTR a, UINT_PTR b, UINT_PTR c) = 0;
    virtual bool ReservedTest11(UINT_PTR a, UINT_PTR b) = 0;
    virtual int ReservedValue12(UINT_PTR a, UINT_PTR b, UINT_PTR c, UINT_PTR d, UINT_PTR e) = 0;
    virtual int ReservedValue13(UINT_PTR a, UINT_PTR b, UINT_PTR c, UINT_PTR d, UINT_PTR e) = 0;
    virtual int ReservedValue14(UINT_PTR a, UINT_PTR b, UINT_PTR c) = 0;
    virtual INodeConstructor* CreateListNodeConstructor(INodeDatabase* database, bool flag) = 0;
    virtual CAFDlgHierarchyViewer* CreateDlgHierarchyViewer(const CAFHierarchyViewerSettings& settings, UINT value) = 0;
    virtual void* GetProgressUi() = 0;
    virtual void* GetPdfService(int kind) = 0;
    virtual int GetToolTipTiming() = 0;
    virtual void SetToolTipTiming(int value, bool persist) = 0;
    virtual void ApplyToolTipTiming() = 0;
    virtual bool ReservedTest15(UINT_PTR a) = 0;
    virtual const UINT* GetAddOnToolBarIds(int& count) = 0;
    virtual bool IsUiAssistantOptionSet() = 0;
    virtual bool ReservedTest16() = 0;
    virtual bool IsEasyMode() = 0;
    virtual void SetEasyMode(bool on) = 0;
    virtual void RegisterExitCleaner(IPreAppExitCleaner* cleaner) = 0;
    virtual void UnregisterExitCleaner(IPreAppExitCleaner* cleaner) = 0;
    // True when the application showed the help itself.
    virtual bool HandleHelpContext(DWORD context) = 0;
    virtual CAFDialogContainer* CreateDialogContainer() = 0;
    virtual bool EditAliasList(bool readOnly, std::vector<CString>& aliases, const std::vector<CString>& languages) = 0;
    virtual bool PickLanguage(WORD& language, const std::vector<WORD>& languages) = 0;
    virtual void OnModalDialogBegin(CDialog* dialog) = 0;
    virtual void OnModalDialogEnd(CDialog* dialog) = 0;
};

class CAFWinAppImpl : public CAFWinApp {
    DECLARE_DYNAMIC(CAFWinAppImpl)
public:
    explicit CAFWinAppImpl(LPCSTR lpszAppName = nullptr);
    ~CAFWinAppImpl() override;

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    int ExitInstance() override;
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

    bool BuildLanguageMenu(HMENU menu, bool withAutomatic) override;
    CString GetModuleTitle() override;
    CString GetAppTitle() override;
    bool IsSplashSuppressed() override;
    bool ShouldShowSplash(bool atStartup) override;
    void GetLocalizedFilePath(LPCSTR extension, bool readOnly, CString& path) override;
    void GetLocalizedFilePathFor(LPCSTR baseName, LPCSTR extension, bool readOnly, CString& path) override;
    IABScope* GetFormulaScope() override;
    void SetUiAssistant(IAFUiAssistant* assistant) override;
    IAFUiAssistant* GetUiAssistant() override;
    void* ReservedPointer1() override;
    HICON GetMainIcon() override;
    Gdiplus::Bitmap* GetImage(UINT id) override;
    Gdiplus::Bitmap* GetSharedImage(UINT id) override;
    HRSRC FindAppResource(UINT id, LPCSTR type, HMODULE* module) override;
    HICON LoadAppIcon(UINT id) override;
    bool LoadAppString(UINT id, CString& text) override;
    CRecentFileList* GetRecentFileList() override;
    HCURSOR LoadAppCursor(UINT id) override;
    bool AreColorCursorsUsable() override;
    void CacheCursor(UINT id, HCURSOR cursor) override;
    void Reserved2() override;
    bool SaveMainWindowPlacement(const WINDOWPLACEMENT& placement) override;
    bool LoadMainWindowPlacement(WINDOWPLACEMENT& placement) override;
    void RestoreMainWindowPlacement() override;
    IDragManager* GetDragManager() override;
    bool IsMaterialSupportEnabled() override;
    bool IsMaterialCacheEnabled() override;
    void ClearMaterialCache() override;
    bool LoadMaterialById(UINT id, Material_** material) override;
    Material_* GetDefaultMaterial() override;
    Material_* GetTranslucentMaterial() override;
    Material_* GetRedMaterial() override;
    bool LoadTextureById(UINT id, Model_** handle) override;
    CAFTextureFileDialog* CreateTextureFileDialog(BOOL openDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                                                  LPCSTR filter, CWnd* parent) override;
    CABMaterialCacheFile* GetMaterialCacheFile() override;
    UINT MapResourceId(UINT id) override;
    bool IsFeatureEnabled(const UINT& id) override;
    bool IsOptionEnabled(const UINT& id) override;
    bool ReservedTest1(UINT value) override;
    bool ReservedTest2() override;
    void* ReservedPointer3() override;
    CString GetVersionText(bool preferFirst) override;
    int ReservedValue4(UINT_PTR a, UINT_PTR b) override;
    CListFrameWithTBs* CreateListFrame(bool toolbar, bool details, UINT iconSize) override;
    CTreeFrame* CreateTreeFrame(bool showHiddenNodes, bool showElements, UINT depth) override;
    Gdiplus::Bitmap* GetBandImage(Gdiplus::Bitmap* defaultImage, int kind, UINT id) override;
    int ReservedValue5(UINT_PTR a, UINT_PTR b, UINT_PTR c, UINT_PTR d, UINT_PTR e) override;
    CDashStyleCB* CreateDashStyleComboEx(void* lineStyle, CWnd* dialog, UINT id) override;
    CDashStyleCB* CreateDashStyleCombo(void* dashStyle, CWnd* dialog, UINT id) override;
    CWnd* CreateDashStyleLabelEdit(CCLVIWithEditLabel* item) override;
    void* ReservedPointer6() override;
    void* ReservedPointer7() override;
    int ReservedValue8(UINT_PTR a) override;
    int ReservedValue9(UINT_PTR a) override;
    int ReservedValue10(UINT_PTR a, UINT_PTR b, UINT_PTR c) override;
    bool ReservedTest11(UINT_PTR a, UINT_PTR b) override;
    int ReservedValue12(UINT_PTR a, UINT_PTR b, UINT_PTR c, UINT_PTR d, UINT_PTR e) override;
    int ReservedValue13(UINT_PTR a, UINT_PTR b, UINT_PTR c, UINT_PTR d, UINT_PTR e) override;
    int ReservedValue14(UINT_PTR a, UINT_PTR b, UINT_PTR c) override;
    INodeConstructor* CreateListNodeConstructor(INodeDatabase* database, bool flag) override;
    CAFDlgHierarchyViewer* CreateDlgHierarchyViewer(const CAFHierarchyViewerSettings& settings, UINT value) override;
    void* GetProgressUi() override;
    void* GetPdfService(int kind) override;
    int GetToolTipTiming() override;
    void SetToolTipTiming(int value, bool persist) override;
    void ApplyToolTipTiming() override;
    bool ReservedTest15(UINT_PTR a) override;
    const UINT* GetAddOnToolBarIds(int& count) override;
    bool IsUiAssistantOptionSet() override;
    bool ReservedTest16() override;
    bool IsEasyMode() override;
    void SetEasyMode(bool on) override;
    void RegisterExitCleaner(IPreAppExitCleaner* cleaner) override;
    void UnregisterExitCleaner(IPreAppExitCleaner* cleaner) override;
    bool HandleHelpContext(DWORD context) override;
    CAFDialogContainer* CreateDialogContainer() override;
    bool EditAliasList(bool readOnly, std::vector<CString>& aliases, const std::vector<CString>& languages) override;
    bool PickLanguage(WORD& language, const std::vector<WORD>& languages) override;
    void OnModalDialogBegin(CDialog* dialog) override;
    void OnModalDialogEnd(CDialog* dialog) override;

    // Closes the splash; `reenable` is shown below it (and re-enabled when the user closes it).
    virtual void CloseSplash(CWnd* reenable, bool now);
    virtual void ShowSplash(bool show);
    // A string's help text (the part after its first line break) as a help pop-up.
    virtual bool ShowHelpPopup(CWnd* window, UINT id, int x, int y);
    virtual void GetSplashText(CString& text);
    virtual CWnd* GetSplashOwner(CWnd* window);
    virtual bool IsSplashOptionSet();
    virtual int GetSplashState();
    virtual void ShowStartupSplash();
    virtual void ShowAboutSplash();
    virtual bool LoadLanguageResourceDll();
    virtual void RegisterFormulaFunctions(IABScope* scope);
    virtual bool IsResourceDllRejected();
    // Hides the platform's own: the framework's start-up asks through this operation.
    virtual void LoadStdProfileSettings(UINT nMaxMRU = 4);
    virtual bool UseAlternateImages();
    virtual bool LoadMaterialResource(UINT id, Material_** material);
    virtual bool LoadTextureResource(UINT id, Model_** handle);
    virtual bool RemapStringId(UINT id, UINT& newId);
    virtual bool InitCom();
    virtual void UninitCom();
    // Settings, resources, help and hooks of the framework; see InitInstance. False where a
    // language module is missing or memory runs short (ERROR_NOT_ENOUGH_MEMORY) for the program's
    // files.
    virtual bool InitFramework(bool skipGdiplus, bool skipResourceDll);

    // Finds a file named after the executable module in the installation folder (or its shortcut)
    // and stores a heap copy of its path in `field`. False with ERROR_NOT_ENOUGH_MEMORY, `field` as
    // it was, where memory runs short.
    bool FindProgramFile(LPCSTR extension, bool localized, bool readOnly, LPCSTR& field);
    // Loads the image module (the module title with "Res.DLL" appended), null when absent. False
    // with ERROR_NOT_ENOUGH_MEMORY where memory runs short for its name.
    bool LoadResDll();

    afx_msg void OnLanguageCommand(UINT id);
    afx_msg void OnUpdateLanguageCommand(CCmdUI* pCmdUI);

    // Starts the executable again with the current arguments (after a language change).
    void Restart();
    // The language of the chosen resource module, else the user's default language.
    LANGID GetCurrentLanguage() const;

    CAFSplashDisplay* m_splash = nullptr;
    int m_languageIndex = -1;
    bool m_automaticLanguage = false;
    std::vector<WORD> m_languages;
    std::map<UINT, HCURSOR> m_cursors;
    int m_easyMode = -1;
    DWORD_PTR m_helpCookie = 0;
    ULONG_PTR m_gdiplusToken = 0;
    IABScope* m_formulaScope = nullptr;
    IAFUiAssistant* m_uiAssistant = nullptr;
    HMODULE m_companionModule = nullptr;
    HMODULE m_imageModule = nullptr;
    int m_restart = 0;
    CAFDragManager* m_dragManager = nullptr;
    Material_* m_greyMaterial = nullptr;
    Material_* m_translucentMaterial = nullptr;
    Material_* m_redMaterial = nullptr;
    CABMaterialCacheFile* m_materialCacheFile = nullptr;
    // Loaded materials by resource id; null for an id that failed to load.
    std::map<UINT, Material_*>* m_materialMap = nullptr;
    std::set<IPreAppExitCleaner*> m_exitCleaners;
    int m_toolTipTiming = -1;

protected:
    void ReleaseMaterials();

private:
    UINT m_lastCursorId = 0;
    HCURSOR m_lastCursor = nullptr;
    CString m_moduleTitle;
    bool m_moduleTitleKnown = false;
    int m_colorCursors = -1;
    int m_splashOption = -1;
    CString m_versionFirst;
    CString m_versionSecond;
    bool m_versionsLoaded = false;

    DECLARE_MESSAGE_MAP()
};

// The current application as a framework application, or null.
CAFWinApp* AFGetApp();
CAFWinAppImpl* AFGetAppImpl();

// Forwarders to the current application; without one they answer the default named.
Gdiplus::Bitmap* AFGetImage(UINT id);          // null
Gdiplus::Bitmap* AFGetSharedImage(UINT id);    // null
bool AFIsFeatureEnabled(UINT id);              // false
bool AFIsOptionEnabled(UINT id);               // false
IDragManager* AFGetDragManager();              // null
HICON AFGetMainIcon();                         // null
HCURSOR AFLoadCursor(UINT id);                 // null
Gdiplus::Bitmap* AFGetBandImage(Gdiplus::Bitmap* defaultImage, int kind, UINT id);  // the default
bool AFPickLanguage(WORD& language, const std::vector<WORD>& languages);            // false
void* AFGetProgressUi();                       // null
void* AFGetPdfService(int kind);               // null
IAFUiAssistant* AFGetUiAssistant();
// Without an application: the string of the current resource module.
bool AFLoadString(UINT id, CString& text);

// Sets a tooltip control's initial delay for a timing of 0 (25 ms), 1 (the system's default),
// 2 (90 s) or any other value (1 ms), unless its delay matches already.
void ApplyToolTipDelay(HWND tooltip, int timing);

// With `enabled` false: disables the item, marks it removed and deletes it from its menu.
bool ApplyFeatureToCmdUI(bool enabled, CCmdUI* cmdUI);
