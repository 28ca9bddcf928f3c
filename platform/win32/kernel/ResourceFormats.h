// Byte layouts of compiled resources and bounded little-endian readers for them.
//
// The resource compiler (tools/rc) writes these layouts; the window layer reads dialog, menu and
// accelerator templates and icon directories with the parsers below, LoadStringA reads string
// blocks. Every integer is little-endian. "Text" in a template is UTF-16LE ending in a 0 unit; the
// compiler only writes characters that code page 1252 has, and the parsers hand texts back as
// cp1252 (a character outside it becomes '?'). Alignment is counted from the start of the
// resource data. Every parser takes the size and never reads past it; damaged data makes it
// answer false.
//
// Name or ordinal (sz_Or_Ord), WORD-aligned:
//   0x0000                  nothing
//   0xFFFF, WORD ordinal    an integer (a predefined class, a resource id)
//   text                    a name
//
// RT_DIALOG, DIALOG form (DLGTEMPLATE):
//   +0 DWORD style, +4 DWORD extended style, +8 WORD item count, +10 SHORT x, y, cx, cy,
//   +18 menu (name or ordinal), class (name or ordinal), title (text);
//   with DS_SETFONT in the style: WORD point size, typeface (text).
//   Items, each DWORD-aligned (DLGITEMTEMPLATE):
//   +0 DWORD style, +4 DWORD extended style, +8 SHORT x, y, cx, cy, +16 WORD id,
//   +18 class (name or ordinal), title (name or ordinal), WORD creation-data size (counting the
//   size word itself), then the creation data.
// RT_DIALOG, DIALOGEX form (DLGTEMPLATEEX):
//   +0 WORD version 1, +2 WORD signature 0xFFFF, +4 DWORD help id, +8 DWORD extended style,
//   +12 DWORD style, +16 WORD item count, +18 SHORT x, y, cx, cy, +26 menu, class, title;
//   with DS_SETFONT in the style: WORD point size, WORD weight, BYTE italic, BYTE charset,
//   typeface (text).
//   Items, each DWORD-aligned: +0 DWORD help id, +4 DWORD extended style, +8 DWORD style,
//   +12 SHORT x, y, cx, cy, +20 DWORD id, +24 class, title, WORD creation-data size (bytes that
//   follow), then the creation data.
//   Predefined classes are ordinals: 0x80 Button, 0x81 Edit, 0x82 Static, 0x83 ListBox,
//   0x84 ScrollBar, 0x85 ComboBox.
//
// RT_MENU, MENU form: +0 WORD version 0, +2 WORD header size 0, then items:
//   popup:  WORD options (MF_POPUP | flags), text, then its items;
//   item:   WORD options (flags), WORD id, text.
//   MF_END (0x80) marks the last item of each level. Flags are MF_GRAYED 0x1, MF_DISABLED 0x2,
//   MF_CHECKED 0x8, MF_MENUBARBREAK 0x20, MF_MENUBREAK 0x40, MF_HELP 0x4000. A separator is an
//   item with id 0 and empty text (or one with MF_SEPARATOR 0x800).
// RT_MENU, MENUEX form: +0 WORD version 1, +2 WORD offset 4, +4 DWORD help id, then items, each
//   DWORD-aligned: DWORD type (MFT_*), DWORD state (MFS_*), DWORD id, WORD flags (0x80 last item,
//   0x01 popup), text; a popup continues, DWORD-aligned, with DWORD help id and its items.
//
// RT_ACCELERATOR: entries of 8 bytes: WORD flags (FVIRTKEY 0x1, FNOINVERT 0x2, FSHIFT 0x4,
//   FCONTROL 0x8, FALT 0x10; 0x80 marks the last entry), WORD key (a virtual-key code or a
//   cp1252 character), WORD command id, WORD padding.
//
// RT_STRING: string id n lives in block (n >> 4) + 1 at index n & 15. A block holds 16 strings,
//   each a WORD count of UTF-16 units followed by the units (no terminator); 0 marks an absent
//   or empty string.
//
// RT_GROUP_ICON / RT_GROUP_CURSOR: +0 WORD 0, +2 WORD type (1 icon, 2 cursor), +4 WORD count,
//   then 14-byte entries:
//   icon:   BYTE width, BYTE height (0 means 256), BYTE colour count, BYTE 0, WORD planes,
//           WORD bit count, DWORD image size, WORD RT_ICON id;
//   cursor: WORD width, WORD height (twice the picture's for a DIB image), WORD planes,
//           WORD bit count, DWORD image size, WORD RT_CURSOR id.
// RT_ICON: the image as it was in the .ico file: a DIB (BITMAPINFOHEADER, colours, XOR and AND
//   masks) or a PNG file. RT_CURSOR: WORD hot-spot x, WORD hot-spot y, then the image.
// RT_BITMAP: a .bmp file without its 14-byte BITMAPFILEHEADER (a packed DIB).
// RT_RCDATA and types given by name or number: the bytes of the file or of the inline data.
#pragma once

#include "win32/kernel/Types.h"

#include <string>
#include <vector>

namespace korvelin {
namespace resfmt {

// Markers of the template formats (the style and flag values themselves belong to the window
// layer's headers).
constexpr WORD kOrdinalMarker = 0xFFFF;
constexpr WORD kDialogExSignature = 0xFFFF;
constexpr DWORD kDialogSetFont = 0x40;  // DS_SETFONT
constexpr WORD kClassButton = 0x80;
constexpr WORD kClassEdit = 0x81;
constexpr WORD kClassStatic = 0x82;
constexpr WORD kClassListBox = 0x83;
constexpr WORD kClassScrollBar = 0x84;
constexpr WORD kClassComboBox = 0x85;
constexpr WORD kMenuPopup = 0x10;      // MF_POPUP
constexpr WORD kMenuEnd = 0x80;        // MF_END
constexpr WORD kMenuSeparator = 0x800; // MF_SEPARATOR, MFT_SEPARATOR
constexpr WORD kMenuExLast = 0x80;
constexpr WORD kMenuExPopup = 0x01;
constexpr WORD kAccelLast = 0x80;
constexpr WORD kGroupIcon = 1;
constexpr WORD kGroupCursor = 2;
constexpr size_t kGroupEntrySize = 14;
constexpr size_t kAccelEntrySize = 8;
constexpr UINT kStringsPerBlock = 16;

}  // namespace resfmt

// Reads little-endian values from a block of known size. A read past the end yields 0 and
// leaves the reader failed; callers check ok() once at the end.
class ResourceReader {
public:
    ResourceReader(const void* data, size_t size);

    BYTE u8();
    WORD u16();
    DWORD u32();
    SHORT i16() { return static_cast<SHORT>(u16()); }
    // Skips to the next multiple of `n` bytes from the start of the block.
    void align(size_t n);
    void skip(size_t n);
    // UTF-16 text up to its 0 unit, as cp1252.
    std::string text();
    std::u16string text16();

    size_t offset() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    const BYTE* current() const { return data_ + pos_; }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; pos_ = size_; }

private:
    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// A name-or-ordinal field.
struct ResourceNameOrOrdinal {
    bool present = false;  // false for the 0x0000 form
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::string name;  // cp1252
};
ResourceNameOrOrdinal ReadNameOrOrdinal(ResourceReader& reader);

struct DialogItemTemplate {
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;  // a DIALOG form id is 16 bits wide: 0xFFFF for -1
    ResourceNameOrOrdinal windowClass;
    ResourceNameOrOrdinal title;
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    bool extended = false;
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    ResourceNameOrOrdinal menu;
    ResourceNameOrOrdinal windowClass;
    std::string title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::string typeface;
    std::vector<DialogItemTemplate> items;
};

// Either form; false for damaged data.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out);

// One menu entry of either form. For the MENU form, `type` holds the MF_MENUBARBREAK,
// MF_MENUBREAK and MF_HELP bits (the MFT_* values are the same) plus MFT_SEPARATOR for a
// separator, `state` the MF_GRAYED, MF_DISABLED and MF_CHECKED bits (the MFS_* values).
struct MenuTemplateItem {
    DWORD type = 0;
    DWORD state = 0;
    DWORD id = 0;
    DWORD helpId = 0;
    bool popup = false;
    std::string text;  // cp1252
    std::vector<MenuTemplateItem> children;
};

struct MenuTemplate {
    bool extended = false;
    DWORD helpId = 0;
    std::vector<MenuTemplateItem> items;
};

// Either form; false for damaged data or nesting deeper than 64 levels.
bool ParseMenuTemplate(const void* data, size_t size, MenuTemplate& out);

struct AcceleratorEntry {
    BYTE flags = 0;  // without the last-entry bit
    WORD key = 0;
    WORD command = 0;
};

// Entries up to the one marked last (or to the end of the data); false when the data holds no
// whole entry.
bool ParseAcceleratorTable(const void* data, size_t size, std::vector<AcceleratorEntry>& out);

// String `index` (0..15) of a string block. False when the block is damaged before that string.
bool ReadStringFromBlock(const void* data, size_t size, UINT index, std::u16string& out);

struct IconGroupEntry {
    WORD width = 0;   // 256 for an icon entry's 0
    WORD height = 0;  // for a DIB cursor: twice the picture's height
    BYTE colorCount = 0;
    WORD planes = 0;
    WORD bitCount = 0;
    DWORD bytesInRes = 0;
    WORD id = 0;  // of the RT_ICON or RT_CURSOR resource
};

struct IconGroup {
    bool cursor = false;
    std::vector<IconGroupEntry> entries;
};

bool ParseIconGroup(const void* data, size_t size, IconGroup& out);

// An RT_CURSOR resource: its hot spot and the image bytes after it (pointing into `data`).
bool ParseCursorImage(const void* data, size_t size, WORD& hotX, WORD& hotY, const BYTE*& image,
                      size_t& imageSize);

}  // namespace korvelin
