// The template parsers on damaged data: they must fail cleanly and never read past the size.
#include "win32/kernel/ResourceFormats.h"
#include "win32/kernel/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string resourceBytes(int name, LPCSTR type)
{
    HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(name), type);
    EXPECT_NE(r, nullptr) << name;
    if (!r)
        return {};
    return std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, r))), SizeofResource(nullptr, r));
}

void put16(std::vector<BYTE>& b, unsigned v)
{
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}

}  // namespace

TEST(ResourceFormats, EveryTruncationFailsWithoutOverreading)
{
    const struct {
        int name;
        LPCSTR type;
    } resources[] = {{2400, RT_DIALOG}, {2342, RT_DIALOG}, {2001, RT_MENU}, {128, RT_GROUP_ICON}};
    for (const auto& res : resources) {
        const std::string full = resourceBytes(res.name, res.type);
        ASSERT_FALSE(full.empty());
        for (size_t n = 0; n < full.size(); ++n) {
            // An exact-size heap copy, so that a read past the end is caught by the sanitizer.
            const std::vector<BYTE> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            korvelin::DialogTemplate d;
            korvelin::MenuTemplate m;
            korvelin::IconGroup g;
            bool ok = res.type == RT_DIALOG  ? korvelin::ParseDialogTemplate(cut.data(), cut.size(), d)
                      : res.type == RT_MENU ? korvelin::ParseMenuTemplate(cut.data(), cut.size(), m)
                                            : korvelin::ParseIconGroup(cut.data(), cut.size(), g);
            EXPECT_FALSE(ok) << res.name << " cut to " << n;
        }
    }

    // Accelerator tables keep the whole entries before the cut.
    const std::string accel = resourceBytes(2341, RT_ACCELERATOR);
    std::vector<korvelin::AcceleratorEntry> entries;
    EXPECT_FALSE(korvelin::ParseAcceleratorTable(accel.data(), 7, entries));
    EXPECT_TRUE(korvelin::ParseAcceleratorTable(accel.data(), 20, entries));
    EXPECT_EQ(entries.size(), 2u);
}

TEST(ResourceFormats, DamagedStructures)
{
    // Popups nested far deeper than any menu: refused, not recursed into without bound.
    std::vector<BYTE> deep = {0, 0, 0, 0};
    for (int i = 0; i < 10000; ++i) {
        put16(deep, 0x10);  // MF_POPUP
        put16(deep, 0);     // empty text
    }
    korvelin::MenuTemplate m;
    EXPECT_FALSE(korvelin::ParseMenuTemplate(deep.data(), deep.size(), m));

    // A string block whose counts run past its end.
    std::vector<BYTE> block;
    put16(block, 1);
    put16(block, 'a');
    put16(block, 500);
    std::u16string s;
    EXPECT_TRUE(korvelin::ReadStringFromBlock(block.data(), block.size(), 0, s));
    EXPECT_EQ(s, u"a");
    EXPECT_FALSE(korvelin::ReadStringFromBlock(block.data(), block.size(), 1, s));
    EXPECT_FALSE(korvelin::ReadStringFromBlock(block.data(), block.size(), 2, s));
    EXPECT_FALSE(korvelin::ReadStringFromBlock(block.data(), block.size(), 16, s));

    // An item's creation data: counted with its size word in the DIALOG form, and refused when
    // it claims more than there is.
    std::vector<BYTE> dlg(18, 0);  // style, exstyle, one item, geometry
    dlg[8] = 1;
    put16(dlg, 0);  // menu
    put16(dlg, 0);  // class
    put16(dlg, 0);  // title
    dlg.resize(24 + 16, 0);  // aligned item: style, exstyle, geometry
    put16(dlg, 7);  // id
    put16(dlg, 0xFFFF);
    put16(dlg, 0x80);
    put16(dlg, 0);  // title
    put16(dlg, 6);  // creation data: the size word and 4 bytes
    for (BYTE b : {1, 2, 3, 4})
        dlg.push_back(b);
    korvelin::DialogTemplate d;
    ASSERT_TRUE(korvelin::ParseDialogTemplate(dlg.data(), dlg.size(), d));
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].id, 7u);
    EXPECT_EQ(d.items[0].creationData, (std::vector<BYTE>{1, 2, 3, 4}));
    dlg[dlg.size() - 6] = 40;  // now more than the template holds
    EXPECT_FALSE(korvelin::ParseDialogTemplate(dlg.data(), dlg.size(), d));

    WORD x, y;
    const BYTE* image;
    size_t size;
    EXPECT_FALSE(korvelin::ParseCursorImage(block.data(), 3, x, y, image, size));
}
