// The toolbar configuration file: its exact bytes, the layout of the bars written to a file in a
// temporary folder and read back, damaged files read as far as they make sense, the visibility
// and extra blobs, and the switch that stops saving.
#include "ManagerTestSupport.h"

#include "mfc/AfxDefs.h"
#include "mfc/DockBar.h"
#include "platform/win32/kernel/TempFolder.h"
#include "win32/kernel/Profile.h"

#include <fstream>
#include <iterator>

using namespace tbtest;

namespace {

// The bytes come back uninterpreted, and a file that can't be opened gives an empty vector, so a
// missing file shows up as a failed comparison. It takes the host path, while the manager is given
// the Windows path of the same file.
std::vector<uint8_t> ReadBytes(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Bytes {
    std::vector<uint8_t> b;
    // Appends the low byte first, so 0x12345678 becomes 78 56 34 12. Returning the object itself
    // lets a whole file be written as one chain that ends in .b or in a copy.
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Keeps the low 16 bits, which is how negative coordinates are spelled: 0xFFFB is stored as FB
    // FF and stands for -5.
    Bytes& U16(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
};

// Items base, base + 1 and base + 2 (in the second mode only) and a control slot.
Words ThreeItems(int base = 821, bool anchored = false)
{
    Words w;
    w.Header(0, 0x1).Backgrounds(1, 4000);
    w.Compact(0, base, kDisabled, kChecked, kNormal, 10, 10, anchored ? AFTBI_ENDANCHORED : 0, 0x1, RECT{0, 0, 20, 20});
    w.Compact(0, base + 1, kDisabled, kChecked, kNormal, 40, 10, 0, 0x1, RECT{0, 0, 20, 20});
    w.Compact(0, base + 2, kDisabled, kChecked, kNormal, 70, 10, 0, 0x2, RECT{0, 0, 20, 20});
    w.Control(3001, 100, 5, 60, 20);
    return w;
}

TEST(ToolbarConfigFile, AnEmptyProgramWritesFiftySixBytes)
{
    CAFToolBarManager manager;
    TempFolder folder;
    ASSERT_TRUE(manager.WriteConfigFile(folder.win("empty.tbc").c_str()));
    // Fourteen 32-bit words make the 56 bytes: magic and version, then chunk 40 with 16 bytes of
    // id and value pairs, then chunk 70 with 16 bytes. A chunk's size word does not count its own
    // 8 bytes of tag and size. With no bar registered there is no section 90.
    const std::vector<uint8_t> expected = Bytes()
                                              .U32(0xF79104F1)
                                              .U32(3)
                                              .U32(40)
                                              .U32(16)
                                              .U32(2091)
                                              .U32(0xFFFFFFFF)
                                              .U32(2089)
                                              .U32(1)
                                              .U32(70)
                                              .U32(16)
                                              .U32(0x69123188)
                                              .U32(0)
                                              .U32(0)
                                              .U32(0)
                                              .b;
    EXPECT_EQ(expected, ReadBytes(folder.host("empty.tbc")));
    // Writing does not create missing folders; it fails.
    EXPECT_FALSE(manager.WriteConfigFile(folder.win("missing\\folder\\x.tbc").c_str()));
    EXPECT_FALSE(manager.ReadConfigFile(folder.win("none.tbc").c_str()));
    // True although the read has just failed, so this flag can't be used to tell whether a file
    // was loaded.
    EXPECT_TRUE(manager.IsConfigRead());
}

TEST(ToolbarConfigFile, DamagedFilesAreReadAsFarAsTheyGo)
{
    CAFToolBarManager manager;
    manager.RegisterToolBar(40000, 0, Parse(ThreeItems()));
    AFToolBarRecord& record = *manager.FindRecord(40000);
    // Each entry in section 90 carries the signature of the bar it was saved for. Taking it from
    // the record keeps the test valid when the registered items change.
    const uint32_t signature = record.ComputeSignature();
    // Tag 90 is followed by a section version, not a size. An entry is the bar id, the 32-bit
    // signature, the dock bar id, left, top, right and bottom, then three words of which the first
    // is the item count. An item takes four words: origin bar, id, x and y. The whole block is 64
    // bytes long.
    const Bytes good = Bytes()
                           .U32(0xF79104F1)
                           .U32(3)
                           .U32(40)
                           .U32(8)
                           .U32(40000)
                           .U32(0)
                           .U32(90)
                           .U32(2)
                           .U16(40000)
                           .U32(signature)
                           .U16(0xE81B)
                           .U16(0xFFFB)
                           .U16(3)
                           .U16(200)
                           .U16(40)
                           .U16(1)
                           .U16(0)
                           .U16(0)
                           .U16(40000)
                           .U16(822)
                           .U16(0xFFF0)
                           .U16(5)
                           .U16(0);
    ASSERT_TRUE(manager.ReadConfigData(good.b.data(), good.b.size()));
    EXPECT_TRUE(record.savePlacement);
    EXPECT_EQ(0xE81Bu, record.dockBarId);
    // Coordinates are sign-extended from 16 bits while ids are not: 0xFFFB reads as -5, but the
    // dock bar id 0xE81B stays positive.
    EXPECT_EQ(-5, record.placement.left);
    EXPECT_EQ(200, record.placement.right);
    ASSERT_EQ(1u, record.itemLayout.size());
    EXPECT_EQ(40000, record.itemLayout[0].originBarId);  // ids are not sign-extended
    EXPECT_EQ(-16, record.itemLayout[0].x);
    EXPECT_TRUE(record.controlLayout.empty());
    // The lists count as ready even though the entry brought no controls.
    EXPECT_TRUE(record.layoutListsReady);
    EXPECT_EQ(8u, manager.GetLoadedChunk(CAFToolBarManager::kVisibilityChunk).size());

    // The file cut at every length: nothing is read outside it, and the lists hold only the
    // entries there are, whatever the counts say.
    Bytes large = good;
    // Counted from the end: 2 bytes of trailing word, 8 of the item and 6 for the three words that
    // start with the count. In the 64-byte block that is offset 48, and the next line sets the
    // high byte at 49.
    large.b[good.b.size() - 2 - 8 - 6] = 0xFF;  // item count 65535
    large.b[good.b.size() - 2 - 8 - 5] = 0xFF;
    const Bytes* files[] = {&good, &large};
    for (const Bytes* file : files) {
        for (size_t n = 0; n < file->b.size(); ++n) {
            // A separate copy of exactly n bytes, so a read past the cut would leave the vector
            // instead of landing in the rest of the good data. The return value is not checked,
            // since it may differ with the place of the cut.
            const std::vector<uint8_t> cut(file->b.begin(), file->b.begin() + static_cast<std::ptrdiff_t>(n));
            manager.ReadConfigData(cut.data(), cut.size());
            EXPECT_LE(record.itemLayout.size(), 1u) << n;
        }
    }

    struct Case {
        const char* name;
        Bytes bytes;
        bool result;
        size_t visibilityBytes;
    };
    // A foreign magic, another file version, an unknown tag and an unregistered bar still return
    // true; the wrong section version gives false, yet the chunk before it is kept. A size of 1000
    // with 8 bytes left is clipped to 8. The cases share one manager, so an expected 0 after a
    // case that loaded 8 also shows that the old chunk is dropped.
    const Case cases[] = {
        {"another format", Bytes().U32(0x12345678).U32(3).U32(40).U32(8).U32(1).U32(1), true, 0},
        {"another version", Bytes().U32(0xF79104F1).U32(2).U32(40).U32(8).U32(1).U32(1), true, 0},
        {"chunk past the end", Bytes().U32(0xF79104F1).U32(3).U32(40).U32(1000).U32(7).U32(1), true, 8},
        {"layout section of version 1", Bytes().U32(0xF79104F1).U32(3).U32(40).U32(8).U32(7).U32(1).U32(90).U32(1), false, 8},
        {"unknown tag ends it", Bytes().U32(0xF79104F1).U32(3).U32(55).U32(40).U32(8).U32(7).U32(1), true, 0},
        {"entry of a bar not registered", Bytes().U32(0xF79104F1).U32(3).U32(90).U32(2).U16(41).U32(0), true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, manager.ReadConfigData(c.bytes.b.data(), c.bytes.b.size())) << c.name;
        EXPECT_EQ(c.visibilityBytes, manager.GetLoadedChunk(CAFToolBarManager::kVisibilityChunk).size()) << c.name;
    }
    // A signature that does not match skips the entry, and the next one is read.
    record.ResetLayout();
    // Cleared so that the values checked below can come from nothing but the second entry.
    record.placement = RECT{};
    // The first entry has the wrong signature but still announces one item. The reader must use
    // that count to step over its 8 bytes, otherwise it would take 1, 2, 3, 4 for the start of the
    // next entry and never reach left = 7.
    const Bytes skipped = Bytes()
                              .U32(0xF79104F1)
                              .U32(3)
                              .U32(90)
                              .U32(2)
                              .U16(40000)
                              .U32(signature + 1)
                              .U16(0)
                              .U16(1)
                              .U16(1)
                              .U16(1)
                              .U16(1)
                              .U16(1)
                              .U16(0)
                              .U16(0)
                              .U16(1)
                              .U16(2)
                              .U16(3)
                              .U16(4)
                              .U16(40000)
                              .U32(signature)
                              .U16(0xFFFF)
                              .U16(7)
                              .U16(0)
                              .U16(0)
                              .U16(0)
                              .U16(0)
                              .U16(0)
                              .U16(0);
    ASSERT_TRUE(manager.ReadConfigData(skipped.b.data(), skipped.b.size()));
    EXPECT_EQ(7, record.placement.left);
    EXPECT_EQ(65535u, record.dockBarId);
}

TEST_F(DockingTest, LayoutIsSavedAndRestored)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    CAFToolbar* first = MakeBar(101, ThreeItems());
    CAFToolbar* second = MakeBar(102, ThreeItems(831, true));
    manager.DockToolBars(frame);
    manager.RestoreToolBarPositions(frame);
    ASSERT_NE(nullptr, first->m_pDockBar);

    // An item of the second bar moves onto the first.
    const POINT at{60, 10};
    // Source index 2 is item 831, the one registered with AFTBI_ENDANCHORED. Target index 5 lies
    // past the three entries of bar 101, and the entry is appended at index 3. It keeps 102 as its
    // origin, which is how a moved item is still traced to the bar that defined it.
    manager.MoveLayoutEntry(102, 2, 101, 5, AFTB_KIND_ITEM, &at);
    ASSERT_EQ(4u, manager.FindRecord(101)->itemLayout.size());
    EXPECT_EQ(102, manager.FindRecord(101)->itemLayout[3].originBarId);
    // The move changed the records; this call carries the layout over to the bars, so the item
    // counts and positions are checked after it.
    manager.ApplyConfig();
    EXPECT_EQ(2, second->GetItemCount());
    const int moved = first->CommandToIndex(831);
    ASSERT_GE(moved, 0);
    // It left its place at the other bar's end.
    EXPECT_EQ(0u, first->GetItem(moved)->flags & AFTBI_ENDANCHORED);
    EXPECT_EQ(CPoint(60, 10), CPoint(first->GetItem(moved)->x, first->GetItem(moved)->y));

    manager.SetToolBarVisible(102, false);
    manager.SetExtraBlob("abc", 3);
    TempFolder folder;
    const std::string path = folder.win("layout.tbc");
    // Emptied so that what docking may have logged does not hide whether the write notifies the
    // frame exactly once.
    frame->log.clear();
    ASSERT_TRUE(manager.WriteConfigFile(path.c_str()));
    EXPECT_EQ(std::vector<std::string>{"saving"}, frame->log);
    const uint8_t* extra = nullptr;
    uint32_t extraSize = 0;
    EXPECT_FALSE(manager.GetExtraBlob(extra, extraSize));  // handed to the file
    // A copy, not a reference, because the bars are destroyed and registered anew before the
    // comparison.
    const std::vector<AFToolBarLayoutEntry> written = manager.FindRecord(101)->itemLayout;

    // A later run: the bars are registered and bound again, then the file is read.
    manager.DestroyToolBars();
    manager.RegisterToolBar(101, 0, Parse(ThreeItems()));
    manager.RegisterToolBar(102, 0, Parse(ThreeItems(831, true)));
    manager.CreateToolBar(first, 101, 0, 0, 0, CBRS_ALIGN_ANY);
    manager.CreateToolBar(second, 102, 0, 0, 0, CBRS_ALIGN_ANY);
    // The bars must be registered by now: an entry is matched by bar id and signature, and one
    // without a registered bar is passed over.
    ASSERT_TRUE(manager.ReadConfigFile(path.c_str()));
    const AFToolBarRecord& restored = *manager.FindRecord(101);
    EXPECT_TRUE(restored.savePlacement);
    EXPECT_EQ(static_cast<uint32_t>(first->GetParent()->GetDlgCtrlID()), restored.dockBarId);
    ASSERT_EQ(written.size(), restored.itemLayout.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].originBarId, restored.itemLayout[i].originBarId);
        EXPECT_EQ(written[i].id, restored.itemLayout[i].id);
        EXPECT_EQ(written[i].x, restored.itemLayout[i].x);
    }
    // The blob was gone from the manager after the write, so finding it here proves that it came
    // from the file.
    ASSERT_TRUE(manager.GetExtraBlob(extra, extraSize));
    EXPECT_EQ(std::string("abc"), std::string(reinterpret_cast<const char*>(extra), extraSize));
    // Reading keeps the visibility chunk as loaded bytes; this call makes them take effect.
    manager.ApplyVisibilityBlob();
    EXPECT_FALSE(manager.IsToolBarVisible(102));
    EXPECT_TRUE(manager.IsToolBarVisible(101));
    manager.ApplyConfig();
    EXPECT_GE(first->CommandToIndex(831), 0);
    EXPECT_EQ(4, first->GetItemCount());
}

TEST_F(DockingTest, FloatingBarIsStoredAgainstTheMainWindow)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    CAFToolbar* bar = MakeBar(101, ThreeItems());
    manager.DockToolBars(frame);
    // Makes the frame answer that the bar should float when the positions are restored.
    frame->answerFloat = true;
    manager.RestoreToolBarPositions(frame);
    ASSERT_TRUE(bar->IsFloating());
    // Shown by the mode, as an application does after restoring the places.
    manager.SetMode(1);
    // MFC sends this message from its idle loop, which does not run in the test. Together with the
    // layout of the floating frame below, it settles the bar's size before the rectangles are
    // measured.
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    bar->GetParentFrame()->RecalcLayout();
    CRect barRect, frameRect;
    bar->GetWindowRect(&barRect);
    frame->GetWindowRect(&frameRect);

    TempFolder folder;
    const std::string path = folder.win("float.tbc");
    ASSERT_TRUE(manager.WriteConfigFile(path.c_str()));
    AFToolBarRecord& record = *manager.FindRecord(101);
    // Wiped so that the checks below see what the file holds and not what the write left in the
    // record.
    record.placement = RECT{};
    record.dockBarId = 0;
    ASSERT_TRUE(manager.ReadConfigFile(path.c_str()));
    // 65535 in place of a dock bar id marks a floating bar.
    EXPECT_EQ(65535u, record.dockBarId);
    // The place is stored relative to the main window's outer rectangle: a bar at screen x 150
    // with the frame at 100 is saved as 50. It therefore follows the main window when that opens
    // elsewhere.
    EXPECT_EQ(barRect.left - frameRect.left, record.placement.left);
    EXPECT_EQ(barRect.top - frameRect.top, record.placement.top);
    EXPECT_EQ(barRect.Width(), record.placement.right - record.placement.left);
    // The frame no longer asks for floating, yet the restore has to leave the bar afloat.
    frame->answerFloat = false;
    manager.RestoreToolBarPositions(frame);
    EXPECT_TRUE(bar->IsFloating());
}

TEST_F(DockingTest, DockedBarInItsPlaceWritesNoLayoutSection)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    CAFToolbar* bar = MakeBar(101, ThreeItems());
    manager.DockToolBars(frame);
    manager.RestoreToolBarPositions(frame);
    // Brings the record into line with the dock bar that really holds the bar. A record that
    // agrees with the window has nothing to save.
    manager.FindRecord(101)->dockBarId = static_cast<uint32_t>(bar->GetParent()->GetDlgCtrlID());
    TempFolder folder;
    ASSERT_TRUE(manager.WriteConfigFile(folder.win("docked.tbc").c_str()));
    const std::vector<uint8_t> bytes = ReadBytes(folder.host("docked.tbc"));
    // Magic, version, visibility (2091, 2089, one bar), menus: nothing after the menu blob.
    std::vector<uint8_t> menus;
    manager.WriteMenuBlob(menus);
    // 8 for magic and version, 8 for the first chunk's tag and size, 24 for three pairs of 8
    // bytes, 8 for the menu chunk's tag and size, then the menu blob. Section 90 would add at
    // least its tag and version, so equality proves its absence.
    EXPECT_EQ(8u + 8 + 24 + 8 + menus.size(), bytes.size());
}

TEST_F(ManagedBarTest, VisibilityBlobAndTheSwitchThatStopsSaving)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    manager.RegisterToolBar(101, 0, Parse(ThreeItems()));
    CDockFrame* frame = new CDockFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Rahmen", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    // The notifications checked below arrive in this frame's log, so it is made the main window
    // before the blob is set.
    App().m_pMainWnd = frame;
    // Pairs of id and value, 44 bytes in all: five pairs and a lone word. The half pair at the end
    // is ignored and does not make the call fail.
    const std::vector<uint8_t> blob = Bytes().U32(2090).U32(0).U32(2091).U32(5).U32(101).U32(0).U32(999).U32(1).U32(2089).U32(0).U32(7).b;
    ASSERT_TRUE(manager.SetVisibilityBlob(blob.data(), static_cast<uint32_t>(blob.size())));
    EXPECT_FALSE(manager.IsToolBarVisible(101));
    EXPECT_FALSE(manager.IsToolBarVisible(AFTB_PSEUDO_FLAG));
    EXPECT_TRUE(manager.IsToolBarVisible(AFTB_PSEUDO_VISIBILITY));  // mask 5 in mode 1
    // The frame is told of every pair in blob order, including 999, which is no registered bar.
    EXPECT_EQ((std::vector<std::string>{"visibility 2090", "visibility 2091", "visibility 101", "visibility 999",
                                        "visibility 2089"}),
              frame->log);
    std::vector<uint8_t> out;
    ASSERT_TRUE(manager.GetVisibilityBlob(out));
    // The blob is built from the manager's state and not echoed: 2091 and 2089 come first, then
    // the registered bar, while 2090 and 999 are gone.
    EXPECT_EQ(Bytes().U32(2091).U32(5).U32(2089).U32(0).U32(101).U32(0).b, out);
    manager.SetVisibilityMasks(0xFFFFFFFF, 0xFFFFFFFF);
    manager.SetToolBarVisible(AFTB_PSEUDO_FLAG, true);

    TempFolder folder;
    folder.write("settings.ini", "[TBConfig]\nDisableTBC=1\n");
    const std::string settings = folder.win("settings.ini");
    LPCSTR before = App().m_pszProfileName;
    // The application holds a bare pointer into the local string, so the old name has to be put
    // back before that string goes out of scope.
    App().m_pszProfileName = settings.c_str();
    CString path;
    ASSERT_TRUE(manager.GetConfigPath(path));
    EXPECT_TRUE(path.Right(4) == ".tbc");
    // DisableTBC=1 makes the save report false, although the path of the file can still be asked
    // for.
    EXPECT_FALSE(manager.SaveConfig());
    App().m_pszProfileName = before;
}

}  // namespace
