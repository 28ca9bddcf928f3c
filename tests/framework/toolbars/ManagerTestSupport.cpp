/*
 * Puts bars in place for tests that share one process-wide manager: a definition is registered
 * under an id first, then a new bar window is created and bound to that record.
 */
#include "ManagerTestSupport.h"

namespace tbtest {

AFToolbarDefinition Parse(const Words& words)
{
    AFToolbarDefinition d;
    EXPECT_TRUE(words.Parse(d));
    return d;
}

void ManagedBarTest::TearDown()
{
    // The manager outlives the fixture, so its bars and mode are put back here; the next test
    // would otherwise start with them.
    AFGetToolBarManager()->DestroyToolBars();
    AFGetToolBarManager()->SetMode(1);
    ToolbarTest::TearDown();
}

void DockingTest::SetUp()
{
    ManagedBarTest::SetUp();
    frame = new CDockFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Rahmen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 900, 600)));
    frame->EnableDocking(CBRS_ALIGN_ANY);
    App().m_pMainWnd = frame;
}

CAFToolbar* DockingTest::MakeBar(UINT id, const Words& words, DWORD dockStyle)
{
    AFGetToolBarManager()->RegisterToolBar(id, 0, Parse(words));
    auto* bar = new CAFToolbar;
    bar->m_bAutoDelete = TRUE;
    EXPECT_TRUE(bar->CreateEx(frame, WS_CHILD | WS_VISIBLE, CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), id));
    EXPECT_TRUE(AFGetToolBarManager()->CreateToolBar(bar, id, 0, 7, 8, dockStyle));
    return bar;
}

}  // namespace tbtest
