/*
 * Exercises the application object through what callers can observe: return values, the settings
 * file, window state and engine handles. Tests build a CTestApp, or a small subclass that
 * overrides one decision, and the AF… free functions then answer through that object. Settings
 * tests first point the application at a file in a temporary folder, so what was written can be
 * read back as text. Tests that inspect engine objects start the engine before the application and
 * stop it after the application has gone. Local recorder classes log the calls the application
 * makes on frames, cleaners and assistants.
 */
#include "FrameworkTestSupport.h"
#include "MemoryDirect3D.h"

#include "comctl/CommCtrl.h"
#include "engine/core/AllGlobals_.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "framework/core/ABScope.h"
#include "framework/core/CCmdUIEx.h"
#include "framework/core/FormulaEvaluator.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/core/ToolBarManagerLink.h"
#include "framework/core/UiAssistant.h"
#include "mfc/ThreadState.h"
#include "mfc/ToolTipCtrl.h"
#include "mfc/Wnd.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Window.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace fwtest;

namespace {

// Points an application's settings at a file of a temporary folder.
void useSettingsFile(CWinApp& app, const TempFolder& dir)
{
    // The profile name is heap memory that belongs to the application, so the old string is freed
    // and the new one is a copy. Without strdup the pointer would outlive the temporary string
    // that win() returns.
    std::free(const_cast<char*>(app.m_pszProfileName));
    app.m_pszProfileName = strdup(dir.win("settings.ini").c_str());
}

}  // namespace

// The first half runs with no application object, where the free functions fall back to fixed
// answers; the second half repeats the questions with one present.
TEST(Application, DefaultsAndForwarders)
{
    EXPECT_FALSE(AFIsFeatureEnabled(1));
    EXPECT_FALSE(AFIsOptionEnabled(2));
    int marker = 0;
    // The address of a local int serves as a distinct non-null image pointer. It is only compared,
    // so no real bitmap is needed.
    auto* defaultImage = reinterpret_cast<Gdiplus::Bitmap*>(&marker);
    EXPECT_EQ(defaultImage, AFGetBandImage(defaultImage, 1, 5));
    EXPECT_EQ(nullptr, AFGetDragManager());
    CString text;
    // Strings can be loaded before an application object exists.
    EXPECT_TRUE(AFLoadString(3002, text));
    EXPECT_STREQ("10,20", text);

    CTestApp app;
    EXPECT_EQ(&app, AFGetApp());
    for (UINT option : {1u, 3u, 4u, 12u, 58u, 61u}) EXPECT_FALSE(AFIsOptionEnabled(option)) << option;
    // Option 2 was off without an application and is on now, which shows that the question reaches
    // the object.
    EXPECT_TRUE(AFIsOptionEnabled(2));
    EXPECT_FALSE(AFIsFeatureEnabled(249));
    EXPECT_EQ(defaultImage, AFGetBandImage(defaultImage, 1, 5));
    EXPECT_STREQ("test_framework_core", app.GetModuleTitle());
    // String 2403 is missing: both ask for 2430.
    EXPECT_STREQ("Version 4.1", app.GetVersionText(true));
    EXPECT_STREQ("Version 4.1", app.GetVersionText(false));
    EXPECT_NE(nullptr, AFGetDragManager());
    EXPECT_EQ(AFGetDragManager(), app.GetDragManager());
    // Starting from 5 proves that the call itself sets the count to 0.
    int count = 5;
    EXPECT_EQ(nullptr, app.GetAddOnToolBarIds(count));
    EXPECT_EQ(0, count);
    EXPECT_FALSE(app.ShowHelpPopup(nullptr, 9999, 0, 0));
}

namespace {

// Forces the monochrome path whatever the display can do, so the test does not depend on the
// screen.
class MonochromeCursorApp : public CTestApp {
public:
    bool AreColorCursorsUsable() override { return false; }
};

}  // namespace

TEST_F(WindowTest, CursorsComeInPairs)
{
    MonochromeCursorApp app;
    HCURSOR cursor = app.LoadAppCursor(200);
    ASSERT_NE(nullptr, cursor) << "the monochrome twin 201 is loaded";
    // The cursor is kept under the id that was asked for, 200, and not under its twin's 201.
    EXPECT_EQ(cursor, app.m_cursors.at(200));
    EXPECT_EQ(cursor, app.LoadAppCursor(200));
    // The free function hands out the same cached handle as the application's method.
    EXPECT_EQ(cursor, AFLoadCursor(200));

    CTestApp colour;
    // Whether colour cursors work depends on the display, hence the condition. Where they do, the
    // monochrome twin is no substitute: id 200 yields null.
    if (colour.AreColorCursorsUsable()) {
        EXPECT_EQ(nullptr, colour.LoadAppCursor(200)) << "no colour cursor 200";
    }
}

TEST(Application, ToolTipTimingIsWrittenOnlyWhenItChanges)
{
    TempFolder dir;
    CTestApp app;
    useSettingsFile(app, dir);
    // With nothing stored the timing is 1, so the 2 set next is a real change and gets written.
    EXPECT_EQ(1, app.GetToolTipTiming());
    app.SetToolTipTiming(2, true);
    EXPECT_NE(std::string::npos, dir.read("settings.ini").find("ToolTipTiming=2"));
    // Emptying the file makes a second write visible: setting 2 again must leave it empty, because
    // the value held in memory is already 2.
    dir.write("settings.ini", "");
    app.SetToolTipTiming(2, true);
    EXPECT_EQ("", dir.read("settings.ini"));
    // With false as second argument the new value counts for this run only: the getter reports 0
    // while the file stays empty.
    app.SetToolTipTiming(0, false);
    EXPECT_EQ("", dir.read("settings.ini"));
    EXPECT_EQ(0, app.GetToolTipTiming());
}

TEST(Application, StoredWindowPlacement)
{
    TempFolder dir;
    CTestApp app;
    useSettingsFile(app, dir);
    WINDOWPLACEMENT placement{};
    EXPECT_FALSE(app.LoadMainWindowPlacement(placement)) << "nothing stored";
    // A stored placement is accepted only as ten numbers separated by semicolons. The rejected
    // texts differ from the accepted one in their count or in a blank placed before a separator.
    dir.write("settings.ini", "[Main]\r\nlastWindowPos=1; 2; 3; 4; 5; 6; 7; 8; 9\r\n");
    EXPECT_FALSE(app.LoadMainWindowPlacement(placement)) << "nine numbers";
    dir.write("settings.ini", "[Main]\r\nlastWindowPos=1 ;2;3;4;5;6;7;8;9;10\r\n");
    EXPECT_FALSE(app.LoadMainWindowPlacement(placement)) << "a blank before the ';'";
    dir.write("settings.ini", "[Main]\r\nlastWindowPos=1;2;3;4;5;6;7;8;9;10\r\n");
    ASSERT_TRUE(app.LoadMainWindowPlacement(placement));
    // The tenth number lands in the last member of the normal rectangle, so all ten were taken in
    // order.
    EXPECT_EQ(10, placement.rcNormalPosition.bottom);
}

TEST_F(WindowTest, ToolTipDelays)
{
    InitCommonControls();
    HWND tip = ::CreateWindowExA(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, tip);
    // Reads the delay back from the control itself, so the checks see what the control will use.
    auto initial = [tip] { return ::SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0); };
    // The default is not a fixed number, so it is noted before the first change and compared when
    // mode 1 is applied.
    LRESULT systemDefault = initial();
    ApplyToolTipDelay(tip, 0);
    EXPECT_EQ(25, initial());
    ApplyToolTipDelay(tip, 2);
    EXPECT_GT(initial(), 20000) << "a long delay";
    // Applying the long delay twice must not toggle it or alter what mode 1 restores afterwards.
    ApplyToolTipDelay(tip, 2);
    EXPECT_GT(initial(), 20000);
    ApplyToolTipDelay(tip, 1);
    EXPECT_EQ(systemDefault, initial());
    // 7 is none of the modes 0, 1 and 2; such a value leads to an initial delay of 1 ms.
    ApplyToolTipDelay(tip, 7);
    EXPECT_EQ(1, initial());
    ::DestroyWindow(tip);
}

TEST_F(WindowTest, ToolTipTimingReachesTheThreadsToolTip)
{
    TempFolder dir;
    CTestApp app;
    useSettingsFile(app, dir);
    // Before any window asked for tooltips there is nothing to set.
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // The later steps rely on this thread having no tooltip control yet; one left behind by
    // another test would spoil the first call.
    ASSERT_EQ(nullptr, state->m_pToolTip);
    app.SetToolTipTiming(0, false);

    auto* tip = new CToolTipCtrl;
    ASSERT_TRUE(tip->Create(nullptr, TTS_ALWAYSTIP));
    // The application finds the control through the thread state, so placing it there is enough
    // for the next calls to reach it.
    state->m_pToolTip = tip;
    app.SetToolTipTiming(0, false);
    EXPECT_EQ(25, tip->GetDelayTime(TTDT_INITIAL));
    app.SetToolTipTiming(2, false);
    EXPECT_GT(tip->GetDelayTime(TTDT_INITIAL), 20000);
    // The thread state is detached before the control is deleted, otherwise it would keep a
    // dangling pointer for the tests that follow.
    state->m_pToolTip = nullptr;
    tip->DestroyWindow();
    delete tip;
}

TEST_F(WindowTest, HelpPopupShowsTheTextAfterTheFirstLineBreak)
{
    CTestApp app;
    EXPECT_FALSE(app.ShowHelpPopup(nullptr, 9999, 0, 0)) << "no string, no popup";
    ASSERT_TRUE(app.ShowHelpPopup(nullptr, 3008, 300, 200));
    // The popup takes the mouse capture. That is how the test gets at its window, as the
    // application returns no handle.
    HWND popup = ::GetCapture();
    ASSERT_NE(nullptr, popup);
    char text[64] = {};
    ::GetWindowTextA(popup, text, sizeof text);
    EXPECT_STREQ("Tooltip", text);
    RECT r;
    ::GetWindowRect(popup, &r);
    EXPECT_EQ(200, r.top);
    // A popup 80 pixels wide, for example, would span 260 to 340, whose middle is the 300 passed
    // in.
    EXPECT_EQ(300, (r.left + r.right) / 2) << "the point is the popup's top centre";
    // A second popup replaces the first; a key closes it.
    ASSERT_TRUE(app.ShowHelpPopup(nullptr, 3008, 100, 100));
    EXPECT_FALSE(::IsWindow(popup));
    // The capture is asked for again because the second popup is a new window; the old handle is
    // already dead.
    popup = ::GetCapture();
    ::SendMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(::IsWindow(popup));
}

TEST_F(WindowTest, HelpIsAskedForEveryStringThatExists)
{
    CTestApp app;
    // A string without a help part: help is asked (and shows nothing), and the request counts as
    // handled, so that the caller does not look for help elsewhere.
    EXPECT_TRUE(app.ShowHelpPopup(nullptr, 3012, 10, 10));
    // No capture means that no popup came up, although the call returned true.
    EXPECT_EQ(nullptr, ::GetCapture());
}

namespace {

// A window that counts the requests to end its modes.
class ModeWindow : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message is counted and then passed on, so the default response to WM_CANCELMODE
        // still takes place.
        if (message == WM_CANCELMODE) ++cancels;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int cancels = 0;
};

}  // namespace

TEST_F(WindowTest, HelpEndsWhatHoldsTheMouseInTheMainWindow)
{
    CTestApp app;
    ModeWindow main, child, inner;
    // The windows nest three deep, main, child and inner. The capture sits in the innermost, so
    // the cancel request has to travel through every level and not just reach the main window.
    ASSERT_TRUE(main.CreateEx(0, "STATIC", "main", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr, 0));
    ASSERT_TRUE(child.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100}, &main, 1));
    ASSERT_TRUE(inner.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 50}, &child, 2));
    app.m_pMainWnd = &main;
    // A drag in a window of the main window holds the mouse when help is asked for.
    for (UINT command : {static_cast<UINT>(HELP_CONTEXT), static_cast<UINT>(HELP_FINDER)}) {
        SCOPED_TRACE(command);
        ::SetCapture(inner.m_hWnd);
        // The counters run on across both commands, so the inner window is compared with its count
        // just before the call.
        const int before = inner.cancels;
        app.WinHelp(0x10005, command);
        EXPECT_EQ(nullptr, ::GetCapture());
        EXPECT_GT(main.cancels, 0);
        EXPECT_GT(child.cancels, 0);
        EXPECT_GT(inner.cancels, before);
    }
    // The application must let go of the window first: `main` is declared after `app` and
    // therefore destroyed before it. Destroying the main window takes its children along.
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

TEST(Application, EnginesDefaultMaterials)
{
    // Stands in for the graphics interface, so it exists before the engine starts and lives until
    // after TVStop.
    rendertest::MemoryDirect3D direct3D;
    ASSERT_EQ(S_OK, TVStart(nullptr));
    {
        // The inner scope destroys the application before TVStop, so its engine objects are given
        // back while the engine still runs.
        CTestApp app;
        Material_* grey = app.GetDefaultMaterial();
        ASSERT_NE(nullptr, grey);
        EXPECT_FLOAT_EQ(0.66f, grey->m_d3d.Diffuse.r);
        EXPECT_FLOAT_EQ(1.0f, grey->m_d3d.Diffuse.a);
        Material_* again = app.GetDefaultMaterial();
        // A repeated request returns the same object, but with a reference of its own that the
        // caller has to release.
        EXPECT_EQ(grey, again);
        Material_* translucent = app.GetTranslucentMaterial();
        EXPECT_FLOAT_EQ(0.5f, translucent->m_d3d.Diffuse.a);
        Material_* red = app.GetRedMaterial();
        EXPECT_FLOAT_EQ(1.0f, red->m_d3d.Diffuse.r);
        EXPECT_FLOAT_EQ(0.0f, red->m_d3d.Diffuse.g);
        // Engine objects are named through the engine.
        CString name = "old";
        red->m_name = "Ziegel";
        EXPECT_TRUE(GetObjectNameString(red, name));
        EXPECT_EQ(name, "Ziegel");
        EXPECT_TRUE(GetObjectNameString(grey, name));
        // An unnamed object still counts as found: the call returns true and replaces the previous
        // text with an empty one. Only a null object gives false.
        EXPECT_EQ(name, "");
        EXPECT_FALSE(GetObjectNameString(nullptr, name));
        // `grey` and `again` are one object released twice, matching the two requests. The loop
        // hands ReleaseMaterial a copy, so the outer variables keep their addresses.
        for (Material_* m : {grey, again, translucent, red}) ReleaseMaterial(&m);

        // No file name for the id: nothing is loaded and the handle stays.
        Material_* material = translucent;
        // The handle passed in is only a marker here: a failure at the name lookup must leave it
        // untouched.
        EXPECT_FALSE(app.LoadMaterialById(9999, &material));
        EXPECT_EQ(translucent, material);
        // A file that does not load.
        material = nullptr;
        EXPECT_FALSE(app.LoadMaterialById(3011, &material));
        EXPECT_EQ(nullptr, material);
        Model_* texture = nullptr;
        EXPECT_FALSE(app.LoadTextureById(9999, &texture));
        app.ExitInstance();
        // ExitInstance also gives up the application's own hold on the grey material and clears
        // the member.
        EXPECT_EQ(nullptr, app.m_greyMaterial);
    }
    TVStop();
}

namespace {

// Turns the material cache on, so that loads by resource id go through the map.
class CachingApp : public CTestApp {
public:
    bool IsMaterialCacheEnabled() override { return true; }
};

}  // namespace

TEST(Application, MaterialCacheRemembersFailures)
{
    rendertest::MemoryDirect3D direct3D;
    ASSERT_EQ(S_OK, TVStart(nullptr));
    {
        CachingApp app;
        Material_* material = nullptr;
        EXPECT_FALSE(app.LoadMaterialResource(3011, &material));
        ASSERT_NE(nullptr, app.m_materialMap);
        ASSERT_EQ(1u, app.m_materialMap->count(3011));
        // The null entry is the point: the id is present, which marks it as tried, and its value
        // says that it failed.
        EXPECT_EQ(nullptr, app.m_materialMap->at(3011));
        // The answer from a remembered failure must be false as well, not success merely because
        // the id was found in the map.
        EXPECT_FALSE(app.LoadMaterialResource(3011, &material));
        app.ClearMaterialCache();
        // Clearing removes the map itself, not just its entries.
        EXPECT_EQ(nullptr, app.m_materialMap);
    }
    TVStop();
}

namespace {

// String 4000 names a model file of a temporary folder.
class TextureFileApp : public CTestApp {
public:
    bool LoadAppString(UINT id, CString& text) override
    {
        // Only id 4000 is answered here; other ids still come from the test module's strings.
        // Changing `file` redirects the same id to another file.
        if (id != 4000) return CTestApp::LoadAppString(id, text);
        text = file.c_str();
        return true;
    }
    std::string file;
};

}  // namespace

TEST(Application, TextureResourcesLoadThroughTheModelEntry)
{
    rendertest::MemoryDirect3D direct3D;
    ASSERT_EQ(S_OK, TVStart(nullptr));
    {
        TempFolder dir;
        // A minimal text model: three vertices and one triangular face using indices 0, 1 and 2.
        dir.write("triangle.x", "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,1,2;;\n}\n");
        TextureFileApp app;
        app.file = dir.win("triangle.x");
        Model_* first = nullptr;
        ASSERT_TRUE(app.LoadTextureById(4000, &first));
        ASSERT_NE(nullptr, first);
        // `second` is a plain copy without a reference of its own. The load releases the old model
        // through it, so `first` must not be used or released afterwards, and one ReleaseModel at
        // the end is enough.
        Model_* second = first;
        ASSERT_TRUE(app.LoadTextureById(4000, &second)) << "the held handle is released for the new one";
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(S_OK, ReleaseModel(&second));
        app.file = dir.win("missing.x");
        Model_* none = nullptr;
        EXPECT_FALSE(app.LoadTextureById(4000, &none));
        EXPECT_EQ(nullptr, none);
    }
    TVStop();
}

TEST(Application, FormulaScopeHoldsKeywordsConstantsAndFunctions)
{
    CTestApp app;
    IABScope* scope = app.GetFormulaScope();
    ASSERT_NE(nullptr, scope);
    IABScope* again = app.GetFormulaScope();
    EXPECT_EQ(scope, again);
    // Both calls return the same scope, each with a counted reference, so each result is released
    // once.
    again->Release();
    IABValueReference* keyword = scope->Lookup("AND");
    ASSERT_NE(nullptr, keyword);
    EXPECT_TRUE(keyword->IsKeyword());
    keyword->Release();
    ABTypedValue value;
    // Covers all three kinds of name in one go: SQRT(16) gives 4, which equals 4; PI is about 3.14
    // and so above 3; AND joins the two into a boolean true.
    ASSERT_TRUE(EvaluateFormula("SQRT(16) = 4 AND PI > 3", scope, nullptr, nullptr, nullptr, &value));
    EXPECT_EQ(AB_TYPE_BOOL, value.type);
    EXPECT_TRUE(value.b);
    scope->Release();
    app.ExitInstance();
    // The application keeps a reference of its own until ExitInstance drops it.
    EXPECT_EQ(nullptr, app.m_formulaScope);
}

namespace {

// Logs its name when run and can unregister another cleaner from inside the call. `app` has to be
// set whenever `other` is.
struct RecordingCleaner : IPreAppExitCleaner {
    void Cleanup() override
    {
        log->push_back(name);
        if (other) app->UnregisterExitCleaner(other);
    }
    std::vector<std::string>* log;
    std::string name;
    CAFWinApp* app = nullptr;
    IPreAppExitCleaner* other = nullptr;
};

}  // namespace

TEST(Application, ExitCleanersRunOnceInTheSetsOrder)
{
    CTestApp app;
    std::vector<std::string> log;
    // An array fixes the order of the addresses. The cleaners are registered in reverse and [0]
    // still runs first, so the order follows the set and not the registration.
    RecordingCleaner cleaners[2];
    cleaners[0].log = cleaners[1].log = &log;
    cleaners[0].name = "first";
    cleaners[1].name = "second";
    // The first to run unregisters the other, which still runs: the set was copied.
    cleaners[0].app = &app;
    cleaners[0].other = &cleaners[1];
    app.RegisterExitCleaner(&cleaners[1]);
    app.RegisterExitCleaner(&cleaners[0]);
    // A second registration of the same cleaner adds nothing: "first" appears once in the log.
    app.RegisterExitCleaner(&cleaners[0]);
    app.ExitInstance();
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), log);
    EXPECT_TRUE(app.m_exitCleaners.empty());
    // The set was emptied by the first call, so a second exit runs nothing and the log stays at
    // two entries.
    app.ExitInstance();
    EXPECT_EQ(2u, log.size());
}

namespace {

// The application is given only the CWnd pointer and has to find the mode-switch interface from
// there. No real window is needed.
class ModeFrame : public CWnd, public IAFModeSwitchFrame {
public:
    void OnModeSwitchBegin(bool on) override { calls.push_back(on ? "begin easy" : "begin normal"); }
    void OnModeSwitchEnd(bool on) override { calls.push_back(on ? "end easy" : "end normal"); }
    std::vector<std::string> calls;
};

}  // namespace

TEST(Application, EasyModeNeedsItsFeature)
{
    TempFolder dir;
    CTestApp app;
    useSettingsFile(app, dir);
    ModeFrame frame;
    app.m_pMainWnd = &frame;
    // Without feature 249 the mode reads as off, and setting it has no effect at all: the frame
    // hears nothing and no settings file appears.
    EXPECT_FALSE(app.IsEasyMode());
    app.SetEasyMode(false);
    EXPECT_TRUE(frame.calls.empty());
    EXPECT_FALSE(dir.exists("settings.ini"));

    app.features.insert(249);
    EXPECT_TRUE(app.IsEasyMode()) << "on by default";
    app.SetEasyMode(false);
    EXPECT_FALSE(app.IsEasyMode());
    EXPECT_NE(std::string::npos, dir.read("settings.ini").find("UseEasyMode=0"));
    // The frame is told before and after the switch, both times with the new mode.
    EXPECT_EQ((std::vector<std::string>{"begin normal", "end normal"}), frame.calls);
    // `frame` is destroyed before `app`, so the pointer is cleared while both still exist.
    app.m_pMainWnd = nullptr;
}

namespace {

// Counts releases and frees nothing, because the object is a member of the assistant below and not
// on the heap.
struct LoadWatch : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ++released;
        return 0;
    }
    int released = 0;
};

// Keeps a plain reference count and never deletes itself, so it can live on the stack and be
// checked after the application has gone. Each switch logs its own number, so one list shows which
// of them were called.
struct Assistant : IAFUiAssistant {
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    void SetUiLanguage(LANGID l) override { language = l; }
    IUnknown* BeginEngineLoad() override
    {
        // The returned object stands for the load in progress; the caller releases it when the
        // load is over, which `released` counts.
        ++loads;
        return &watch;
    }
    void EnableTooltipHints() override { switches.push_back(14); }
    void EnableAssistantOption() override { switches.push_back(1); }
    void EnableGuidance() override { switches.push_back(59); }
    void EnableExtendedHelp() override { switches.push_back(347); }
    int refs = 0;
    LANGID language = 0;
    int loads = 0;
    LoadWatch watch;
    std::vector<int> switches;
};

}  // namespace

TEST(Application, UiAssistantGetsTheLanguageAndWatchesEngineLoads)
{
    // Set before the application exists, so that the language is already in place when it is
    // looked up.
    ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    Assistant assistant;
    {
        CTestApp app;
        // The feature has to be on before the assistant is attached, since the switches are thrown
        // during SetUiAssistant.
        app.features.insert(347);
        app.SetUiAssistant(&assistant);
        EXPECT_EQ(1, assistant.refs);
        // German as a LANGID: primary language 0x07 plus sublanguage 1 shifted left by 10 bits,
        // 0x0400, makes 0x0407.
        EXPECT_EQ(0x0407, assistant.language);
        EXPECT_EQ(std::vector<int>{347}, assistant.switches);
        EXPECT_EQ(&assistant, AFGetUiAssistant());
        Material_* material = nullptr;
        // The result does not matter here; the load only has to begin and end once, as the two
        // counters show.
        app.LoadMaterialResource(3011, &material);
        EXPECT_EQ(1, assistant.loads);
        EXPECT_EQ(1, assistant.watch.released);
    }
    EXPECT_EQ(0, assistant.refs) << "detached with the application";
}
