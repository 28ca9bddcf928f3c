// A framework dialog holding a dialog container on the real X server: a hierarchy viewer (tree
// and list over a small hierarchy with pictures), a dialog of framework controls with its
// focus-bar grip and a band with a focus bar. The pointer is driven through XTest; screenshots go
// into the build folder.
#pragma once

#include "TestHierarchy.h"

#include "framework/core/CAFWinApp.h"
#include "framework/dialogs/CAFDialogContainer.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/views/CAFHierarchyViewer.h"
#include "framework/views/INodeDatabase.h"
#include "win32/backend/x11/X11Backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAFCheckBox;
class CAFDlgExpandButton;
class CAFFocusbar;
class CAFFocusbarGrip;
// The X display of the pointer (Xlib's headers come last, after the window layer's).
struct _XDisplay;

namespace containergui {

constexpr UINT kTreeBand = 3501, kListBand = 3502, kControlsBand = 3503, kBarBand = 3504, kProjectBand = 3510;

// How long a wait for something the test asked for may take: generous, for a loaded machine.
// Waits end as soon as what they wait for has happened.
constexpr DWORD kPatience = 30000;

struct Database : INodeDatabase {
    void ListItemSelected(CHierarchyNode*) override {}
    void TreeItemSelected(CHierarchyNode*) override {}
    bool AcceptsListItem(CHierarchyNode*) override { return true; }
};

// The dialog of framework controls.
class ControlsDialog : public CAFDialogImpl {
public:
    ControlsDialog();
    BYTE shadows = 0;
    CString height = "2,75";
    CAFCheckBox* box = nullptr;
};

// Takes bands dragged out of a container: into another container when one is set (which then
// owns them), else it keeps them hidden and, when asked, puts them back at the end.
struct DropHandler : IAFBandDropHandler {
    void OnBandsDragged(IAFDialogContainer*, const std::vector<DialogBand>& bands, int, int, const RECT&, bool) override;
    void PutBack(IAFDialogContainer* container);
    IAFDialogContainer* into = nullptr;
    std::vector<DialogBand> out;
};

class ContainerGuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Dispatches until the condition holds (true) or the deadline passed (false).
    bool RunUntil(const std::function<bool()>& condition, DWORD deadline = kPatience);
    // Dispatches until nothing is left to do: the X server has carried out what the test and the
    // window layer asked for, and no message, input or paint waits (timers not yet due aside).
    bool Settle(DWORD deadline = kPatience);
    void MoveTo(POINT p);
    void Button(bool down);
    void ClickAt(POINT p);
    // Until a click would no longer make a double click with the last one.
    void PastDoubleClick();
    void Drag(POINT from, POINT to);
    // The screen as container-<name>.png in the build folder.
    void Shot(const std::string& name);

    // The host dialog with the container filling it and the four bands; with barAsTab the
    // focus-bar band is a tab of the controls band.
    void Build(bool tabbed, bool barAsTab = false);
    // A second host with an empty container right of the first; the drop handler puts dragged
    // bands there.
    void BuildSecond();
    // A host dialog at (x, y) of the given size with a container filling it.
    CAFDialogContainer* MakeHost(std::unique_ptr<CAFDialogImpl>& hostDialog, int x, int y, int width, int height,
                                 bool tabbed);
    void DestroyFirst();
    void DestroySecond();

    // The caption of a band by id (its group's caption for a tab), and points on it in screen
    // coordinates.
    CAFDlgExpandButton* Caption(UINT id, CAFDialogContainer* in = nullptr);
    POINT OnCaption(UINT id, int dx, int dy, CAFDialogContainer* in = nullptr);
    int BandHeight(UINT id);
    bool Open(UINT id);
    std::vector<BYTE> State();
    CAFFocusbarGrip* Grip();

    std::shared_ptr<korvelin::x11::X11Backend> backend;
    _XDisplay* x = nullptr;
    ULONG_PTR gdiplus = 0;
    viewtest::TestSource source;
    Database database;
    std::unique_ptr<CAFDialogImpl> host;
    CAFDialogContainer* container = nullptr;
    std::unique_ptr<CAFDialogImpl> secondHost;
    CAFDialogContainer* second = nullptr;
    std::unique_ptr<CAFHierarchyViewer> viewer;
    ControlsDialog* controls = nullptr;
    CAFFocusbar* bar = nullptr;
    DropHandler dropHandler;
    std::vector<std::string> shots;
    DWORD lastButtonUp = 0;
};

}  // namespace containergui
