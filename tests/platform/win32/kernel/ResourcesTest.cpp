// Resources compiled from tests/data/rc/kernel.rc into this program, read back through the
// resource functions and the template parsers.
#include "TestData.h"
#include "support/FailingNew.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/ResourceFormats.h"
#include "win32/kernel/ResourceTable.h"
#include "win32/kernel/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr DWORD kChildVisible = 0x50000000;  // WS_CHILD | WS_VISIBLE
constexpr DWORD kGroup = 0x00020000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kBorder = 0x00800000;

std::string fileBytes(const char* name)
{
    std::ifstream in(testdata::local(std::string("rc/") + name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a resource of the program, or empty with `found` false.
std::string resourceBytes(LPCSTR name, LPCSTR type, bool* found = nullptr)
{
    HRSRC r = FindResourceA(nullptr, name, type);
    if (found)
        *found = r != nullptr;
    if (!r)
        return {};
    const void* data = LockResource(LoadResource(nullptr, r));
    return std::string(static_cast<const char*>(data), SizeofResource(nullptr, r));
}

WORD word(const std::string& bytes, size_t at)
{
    return static_cast<WORD>(static_cast<BYTE>(bytes.at(at)) | (static_cast<BYTE>(bytes.at(at + 1)) << 8));
}

DWORD dword(const std::string& bytes, size_t at)
{
    return word(bytes, at) | (static_cast<DWORD>(word(bytes, at + 2)) << 16);
}

}  // namespace

TEST(Resources, FindsIntegerAndStringNamesAndTypes)
{
    const std::string ring = fileBytes("ring.bin");
    ASSERT_FALSE(ring.empty());
    EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(200), "TexFile"), ring);
    EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(200), "TEXFILE"), ring);
    EXPECT_EQ(resourceBytes("#200", "texfile"), ring);
    EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(77), RT_HTML), ring);
    EXPECT_EQ(resourceBytes("logo", "Image"), ring);
    EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(4000), "BINARY"), fileBytes("manual.bin"));

    // Inline data: a WORD, an L-suffixed DWORD, narrow bytes, a wide character.
    EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(1), RT_RCDATA),
              std::string("\x34\x12\xEF\xCD\xAB\x89" "ab\xFC\x00", 10));

    // The program's handle and null are the same module.
    HRSRC a = FindResourceA(nullptr, MAKEINTRESOURCEA(2001), RT_MENU);
    HRSRC b = FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2001), RT_MENU);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(FreeResource(LoadResource(nullptr, a)));
}

TEST(Resources, AbsentResourcesAndBadHandles)
{
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(200), "NoSuchType"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(201), "TexFile"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceA(nullptr, "#201x", "TexFile"), nullptr);

    int notAModule = 0;
    HMODULE bogus = reinterpret_cast<HMODULE>(&notAModule);
    EXPECT_EQ(FindResourceA(bogus, MAKEINTRESOURCEA(200), "TexFile"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // A handle that is not a resource of the module is refused, not dereferenced.
    HRSRC fake = reinterpret_cast<HRSRC>(&notAModule);
    EXPECT_EQ(LoadResource(nullptr, fake), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, fake), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Resources, ModulesCarryTheirOwnTables)
{
    static const char kBytes[] = "module data";
    static const korvelin::ResourceEntry kEntries[] = {
        {{"TEXFILE", 0}, {nullptr, 200}, 0, kBytes, 11},
    };
    static const korvelin::ResourceTable kTable = {kEntries, 1};
    static const korvelin::BuiltinModule kModule = {"resmod.dll", nullptr, 0, nullptr};
    korvelin::RegisterBuiltinModule(kModule);
    korvelin::RegisterModuleResources("RESMOD.DLL", kTable);

    HMODULE m = LoadLibraryA("resmod.dll");
    ASSERT_NE(m, nullptr);
    HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(200), "TexFile");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(m, r))), SizeofResource(m, r)),
              "module data");
    // The program's resource of the same name is another one, and the module's handle is not the
    // program's.
    EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(200), "TexFile"), r);
    EXPECT_EQ(LoadResource(nullptr, r), nullptr);
    FreeLibrary(m);
}

TEST(Resources, LoadStringConvertsToCp1252AndTruncates)
{
    char buf[64];
    EXPECT_EQ(LoadStringA(nullptr, 3001, buf, sizeof buf), 14);
    EXPECT_STREQ(buf, "Gescho\xDF" "auswahl");
    EXPECT_EQ(LoadStringA(nullptr, 513, buf, sizeof buf), 44);
    EXPECT_STREQ(buf, "Startposition\nZur Startposition zur\xFC" "ckkehren");
    // "" inside a string and \x escapes (cp1252 quotes).
    EXPECT_EQ(LoadStringA(nullptr, 4, buf, sizeof buf), 21);
    EXPECT_STREQ(buf, "Gr\xF6\xDF" "e \"gro\xDF\" \x84quoted\x93");

    // Truncated to the buffer with its terminator.
    char small[6];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(LoadStringA(nullptr, 3002, small, sizeof small), 5);
    EXPECT_STREQ(small, "\xDC" "berl");

    // Absent strings, also beside present ones in the same block.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(LoadStringA(nullptr, 3003, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(LoadStringA(nullptr, 9999, buf, sizeof buf), 0);
    EXPECT_EQ(LoadStringA(nullptr, 0x10000 + 3001, buf, sizeof buf), 0);

    // The ANSI form cannot hand out a pointer into the resource: a zero size writes nothing.
    char* untouched = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(LoadStringA(nullptr, 3001, reinterpret_cast<LPSTR>(&untouched), 0), 0);
    EXPECT_EQ(untouched, reinterpret_cast<char*>(0x1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Resources, DialogTemplates)
{
    // DIALOGEX: header fields at their documented offsets.
    const std::string ex = resourceBytes(MAKEINTRESOURCEA(2400), RT_DIALOG);
    ASSERT_GT(ex.size(), 26u);
    EXPECT_EQ(word(ex, 0), 1);
    EXPECT_EQ(word(ex, 2), 0xFFFF);
    EXPECT_EQ(dword(ex, 8), 0x00040000u);  // WS_EX_APPWINDOW
    EXPECT_EQ(dword(ex, 12), 0x80C80048u); // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS
    EXPECT_EQ(word(ex, 16), 6);
    EXPECT_EQ(word(ex, 22), 205);
    EXPECT_EQ(word(ex, 24), 35);

    korvelin::DialogTemplate d;
    ASSERT_TRUE(korvelin::ParseDialogTemplate(ex.data(), ex.size(), d));
    EXPECT_TRUE(d.extended);
    EXPECT_EQ(d.title, "Clipebene");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.weight, 400);
    EXPECT_EQ(d.charset, 1);
    EXPECT_EQ(d.typeface, "MS Shell Dlg");
    ASSERT_EQ(d.items.size(), 6u);
    const auto& label = d.items[0];
    EXPECT_EQ(label.windowClass.ordinal, 0x82);
    EXPECT_EQ(label.style, kChildVisible | kGroup);  // SS_LEFT
    EXPECT_EQ(label.id, 0xFFFFFFFFu);
    EXPECT_EQ(label.title.name, "&Position (z) : ");
    const auto& edit = d.items[1];
    EXPECT_EQ(edit.windowClass.ordinal, 0x81);
    EXPECT_EQ(edit.style, kChildVisible | kBorder | kTabStop | 0x80u);  // ES_AUTOHSCROLL
    EXPECT_EQ(edit.id, 2401u);
    EXPECT_EQ((std::vector<SHORT>{edit.x, edit.y, edit.cx, edit.cy}), (std::vector<SHORT>{57, 2, 54, 14}));
    const auto& check = d.items[3];
    EXPECT_TRUE(check.windowClass.isOrdinal);  // "Button" becomes the predefined class
    EXPECT_EQ(check.windowClass.ordinal, 0x80);
    EXPECT_EQ(check.style, kChildVisible | kTabStop | 0x3u);  // BS_AUTOCHECKBOX
    EXPECT_EQ(d.items[4].style, kChildVisible | kTabStop | 0x1u);  // DEFPUSHBUTTON
    EXPECT_EQ(d.items[5].style, kChildVisible);  // PUSHBUTTON with NOT WS_TABSTOP

    // DIALOG: the classic header and a control of a class given by name.
    const std::string classic = resourceBytes(MAKEINTRESOURCEA(2342), RT_DIALOG);
    ASSERT_GT(classic.size(), 18u);
    EXPECT_EQ(dword(classic, 0), 0x80C800C0u);  // DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT
    EXPECT_EQ(word(classic, 8), 2);
    EXPECT_EQ(word(classic, 14), 366);
    ASSERT_TRUE(korvelin::ParseDialogTemplate(classic.data(), classic.size(), d));
    EXPECT_FALSE(d.extended);
    EXPECT_EQ(d.title, "Schatten berechnen");
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_FALSE(d.items[0].windowClass.isOrdinal);
    EXPECT_EQ(d.items[0].windowClass.name, "msctls_progress32");
    EXPECT_EQ(d.items[0].style, kChildVisible | kBorder);
    EXPECT_EQ(d.items[1].id, 2u);
    EXPECT_EQ(d.items[1].title.name, "Berechnung beenden!");
}

TEST(Resources, MenuAcceleratorAndIconTemplates)
{
    const std::string menuBytes = resourceBytes(MAKEINTRESOURCEA(2001), RT_MENU);
    ASSERT_GT(menuBytes.size(), 6u);
    EXPECT_EQ(dword(menuBytes, 0), 0u);      // version 0, no extra header
    EXPECT_EQ(word(menuBytes, 4), 0x90);     // MF_POPUP | MF_END: the only top-level item
    korvelin::MenuTemplate menu;
    ASSERT_TRUE(korvelin::ParseMenuTemplate(menuBytes.data(), menuBytes.size(), menu));
    ASSERT_EQ(menu.items.size(), 1u);
    const auto& context = menu.items[0];
    EXPECT_EQ(context.text, "Kontext");
    ASSERT_EQ(context.children.size(), 3u);
    const auto& modes = context.children[0];
    EXPECT_TRUE(modes.popup);
    ASSERT_EQ(modes.children.size(), 3u);
    EXPECT_EQ(modes.children[0].text, "&Drehen\t1");
    EXPECT_EQ(modes.children[0].id, 510u);
    EXPECT_EQ(modes.children[0].state, 0x8u);  // checked
    EXPECT_EQ(modes.children[2].state, 0x1u);  // grayed
    EXPECT_EQ(context.children[1].type, 0x800u);  // separator
    EXPECT_EQ(context.children[2].id, 515u);

    const std::string accelBytes = resourceBytes(MAKEINTRESOURCEA(2341), RT_ACCELERATOR);
    ASSERT_EQ(accelBytes.size(), 32u);
    EXPECT_EQ(word(accelBytes, 24) & 0x80, 0x80);  // the last entry is marked
    std::vector<korvelin::AcceleratorEntry> accel;
    ASSERT_TRUE(korvelin::ParseAcceleratorTable(accelBytes.data(), accelBytes.size(), accel));
    ASSERT_EQ(accel.size(), 4u);
    EXPECT_EQ(accel[0].flags, 0x01);
    EXPECT_EQ(accel[0].key, '1');
    EXPECT_EQ(accel[0].command, 510);
    EXPECT_EQ(accel[1].flags, 0x00);
    EXPECT_EQ(accel[1].key, '>');
    EXPECT_EQ(accel[2].flags, 0x05);  // FVIRTKEY | FSHIFT
    EXPECT_EQ(accel[2].key, 0xE2);    // VK_OEM_102
    EXPECT_EQ(accel[3].key, 0x70);    // VK_F1

    const std::string groupBytes = resourceBytes(MAKEINTRESOURCEA(128), RT_GROUP_ICON);
    korvelin::IconGroup group;
    ASSERT_TRUE(korvelin::ParseIconGroup(groupBytes.data(), groupBytes.size(), group));
    ASSERT_EQ(group.entries.size(), 1u);
    const auto& e = group.entries[0];
    EXPECT_EQ(e.width, 2);
    EXPECT_EQ(e.height, 2);
    EXPECT_EQ(e.planes, 1);      // taken from the bitmap header, the file left them 0
    EXPECT_EQ(e.bitCount, 32);
    const std::string image = resourceBytes(MAKEINTRESOURCEA(e.id), RT_ICON);
    EXPECT_EQ(image.size(), e.bytesInRes);
    EXPECT_EQ(image, fileBytes("app.ico").substr(22));
}

// Looking a resource up takes no memory, and the calls that copy answer as the system does where
// memory runs short (0 with ERROR_NOT_ENOUGH_MEMORY, the caller's copy as it was); the same calls
// with memory answer in full. Every allocation of the calling thread is refused while they run
// (their answers are checked after, as the checks take memory).
TEST(Resources, CallsAnswerWithoutMemory)
{
    const std::string ring = fileBytes("ring.bin");
    const std::vector<const korvelin::ResourceTable*> before;
    std::vector<const korvelin::ResourceTable*> tables = before;
    char text[64] = "x";
    char path[MAX_PATH + 1] = "x";
    struct Answer {
        bool answered;
        DWORD error;
    };
    HRSRC found = nullptr;
    const void* data = nullptr;
    DWORD size = 0;
    Answer absent{}, string{}, program{}, list{};
    uint64_t refusedByLookups = 0, refused = 0;
    {
        const testsupport::FailNthAllocation refuseAll(1, true, testsupport::CountedThreads::Calling);
        found = FindResourceA(nullptr, "logo", "Image");
        data = LoadResource(nullptr, found);
        size = SizeofResource(nullptr, found);
        absent = {FindResourceA(nullptr, MAKEINTRESOURCEA(201), "TexFile") != nullptr, GetLastError()};
        refusedByLookups = refuseAll.Refused();
        string = {LoadStringA(nullptr, 513, text, sizeof text) != 0, GetLastError()};
        program = {GetModuleFileNameA(nullptr, path, MAX_PATH) != 0, GetLastError()};
        list = {korvelin::ModuleResourceTables(nullptr, tables), GetLastError()};
        refused = refuseAll.Refused();
    }
    ASSERT_NE(found, nullptr);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, ring.size());
    EXPECT_FALSE(absent.answered);
    EXPECT_EQ(absent.error, ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(0u, refusedByLookups);
    EXPECT_FALSE(string.answered);
    EXPECT_EQ(string.error, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(program.answered);
    EXPECT_EQ(program.error, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(list.answered);
    EXPECT_EQ(list.error, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(tables, before);
    EXPECT_GE(refused, 3u);

    EXPECT_EQ(LoadStringA(nullptr, 513, text, sizeof text), 44);
    EXPECT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    EXPECT_NE(std::string(path).find("test_win32_kernel"), std::string::npos) << path;
    EXPECT_TRUE(korvelin::ModuleResourceTables(nullptr, tables));
    ASSERT_FALSE(tables.empty());
    EXPECT_NE(tables.front(), nullptr);
}
