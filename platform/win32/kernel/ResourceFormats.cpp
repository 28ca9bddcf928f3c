/*
 * Decodes Win32 resource data (dialogs, menus, accelerator tables, string blocks, icon and cursor
 * groups) into plain structures. Each parser runs a ResourceReader over the bytes, a cursor that
 * checks bounds on every read. A read past the end calls fail() and gives 0, so a parser can read
 * a run of fields and test ok() once afterwards, but must do so before relying on them. Fields
 * have to be read in exactly the order they are stored, since each read moves the position for the
 * next.
 */
#include "win32/kernel/ResourceFormats.h"

#include "win32/kernel/CodePage.h"

namespace korvelin {

// Null data counts as size 0, so the first read fails instead of following the pointer.
ResourceReader::ResourceReader(const void* data, size_t size)
    : data_(static_cast<const BYTE*>(data)), size_(data ? size : 0)
{
}

BYTE ResourceReader::u8()
{
    if (remaining() < 1) {
        fail();
        return 0;
    }
    return data_[pos_++];
}

// Put together from bytes, low one first, so neither the host's byte order nor the address's
// alignment matters: 34 12 gives 0x1234. A read that does not fit leaves the position where it
// was.
WORD ResourceReader::u16()
{
    if (remaining() < 2) {
        fail();
        return 0;
    }
    WORD v = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

DWORD ResourceReader::u32()
{
    if (remaining() < 4) {
        fail();
        return 0;
    }
    DWORD v = static_cast<DWORD>(data_[pos_]) | (static_cast<DWORD>(data_[pos_ + 1]) << 8) |
              (static_cast<DWORD>(data_[pos_ + 2]) << 16) | (static_cast<DWORD>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
}

// Counts from the start of the data, not from its address in memory. With n = 4, position 6 skips
// 2 bytes and position 8 skips none. `n` must not be 0.
void ResourceReader::align(size_t n)
{
    size_t pad = (n - pos_ % n) % n;
    skip(pad);
}

void ResourceReader::skip(size_t n)
{
    if (remaining() < n)
        fail();
    else
        pos_ += n;
}

// The terminator is consumed but not returned. If the data ends first, the text so far comes back
// and only ok() tells that it was cut short.
std::u16string ResourceReader::text16()
{
    std::u16string s;
    for (;;) {
        WORD c = u16();
        if (!ok_ || c == 0)
            break;
        s.push_back(static_cast<char16_t>(c));
    }
    return s;
}

std::string ResourceReader::text()
{
    std::string out;
    for (char16_t c : text16()) {
        int b = (c >= 0xD800 && c <= 0xDFFF) ? -1 : UnicodeToCp1252(c);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

// The first word decides the form: 0 means nothing is there, the marker means an ordinal follows,
// and anything else is the first character of a name.
ResourceNameOrOrdinal ReadNameOrOrdinal(ResourceReader& reader)
{
    ResourceNameOrOrdinal v;
    WORD first = reader.u16();
    if (!reader.ok() || first == 0)
        return v;
    v.present = true;
    if (first == resfmt::kOrdinalMarker) {
        v.isOrdinal = true;
        v.ordinal = reader.u16();
        return v;
    }
    // The first unit was already part of the name.
    std::string rest = reader.text();
    int b = (first >= 0xD800 && first <= 0xDFFF) ? -1 : UnicodeToCp1252(first);
    v.name.push_back(b < 0 ? '?' : static_cast<char>(b));
    v.name += rest;
    return v;
}

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out)
{
    out = DialogTemplate();
    ResourceReader r(data, size);
    {
        // A second reader looks ahead, leaving `r` at the start: in the plain form these same four
        // bytes are the style.
        ResourceReader probe(data, size);
        WORD version = probe.u16();
        WORD signature = probe.u16();
        out.extended = probe.ok() && version == 1 && signature == resfmt::kDialogExSignature;
    }
    WORD count;
    if (out.extended) {
        r.skip(4);
        out.helpId = r.u32();
        out.exStyle = r.u32();
        out.style = r.u32();
    } else {
        out.style = r.u32();
        out.exStyle = r.u32();
    }
    count = r.u16();
    out.x = r.i16();
    out.y = r.i16();
    out.cx = r.i16();
    out.cy = r.i16();
    out.menu = ReadNameOrOrdinal(r);
    out.windowClass = ReadNameOrOrdinal(r);
    out.title = r.text();
    if (out.style & resfmt::kDialogSetFont) {
        out.hasFont = true;
        out.pointSize = r.u16();
        if (out.extended) {
            out.weight = r.u16();
            out.italic = r.u8();
            out.charset = r.u8();
        }
        out.typeface = r.text();
    }
    // The count comes from the data and may promise more items than there are; a failed reader
    // ends the loop early.
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.align(4);
        DialogItemTemplate item;
        if (out.extended) {
            item.helpId = r.u32();
            item.exStyle = r.u32();
            item.style = r.u32();
        } else {
            item.style = r.u32();
            item.exStyle = r.u32();
        }
        item.x = r.i16();
        item.y = r.i16();
        item.cx = r.i16();
        item.cy = r.i16();
        // Only the chosen read takes place, so the position moves by four bytes in the extended
        // form and two in the plain one.
        item.id = out.extended ? r.u32() : r.u16();
        item.windowClass = ReadNameOrOrdinal(r);
        item.title = ReadNameOrOrdinal(r);
        // A stored 6 means 6 bytes of data in the extended form but 4 in the plain one, where 0
        // and 1 both mean none.
        WORD extra = r.u16();
        // The DIALOG form counts the size word itself.
        size_t dataSize = out.extended ? extra : (extra >= 2 ? extra - 2u : 0u);
        if (dataSize > r.remaining()) {
            r.fail();
            break;
        }
        // Copied, so the item does not depend on the resource's memory afterwards.
        item.creationData.assign(r.current(), r.current() + dataSize);
        r.skip(dataSize);
        out.items.push_back(std::move(item));
    }
    return r.ok();
}

namespace {

// Bounds the recursion, so that deeply nested data cannot use up the stack. The top level is depth
// 0, and a level at depth 65 is refused.
constexpr int kMaxMenuDepth = 64;
constexpr WORD kMenuTypeBits = 0x0020 | 0x0040 | 0x4000 | resfmt::kMenuSeparator;
constexpr WORD kMenuStateBits = 0x0001 | 0x0002 | 0x0008;

bool parseMenuLevel(ResourceReader& r, int depth, std::vector<MenuTemplateItem>& items)
{
    if (depth > kMaxMenuDepth)
        return false;
    for (;;) {
        MenuTemplateItem item;
        WORD options = r.u16();
        item.popup = (options & resfmt::kMenuPopup) != 0;
        item.type = options & kMenuTypeBits;
        item.state = options & kMenuStateBits;
        // A popup has no id in this form; reading one would shift everything after it.
        if (!item.popup)
            item.id = r.u16();
        item.text = r.text();
        // Needed for the loop to end: past the end of the data the options read as 0, which
        // carries no end mark.
        if (!r.ok())
            return false;
        if (item.popup) {
            // A popup's children are stored right after its text, before its next sibling. Its own
            // end mark, tested below, closes the level it stands in, not that of its children.
            if (!parseMenuLevel(r, depth + 1, item.children))
                return false;
        } else if (item.id == 0 && item.text.empty()) {
            item.type |= resfmt::kMenuSeparator;
        }
        items.push_back(std::move(item));
        if (options & resfmt::kMenuEnd)
            return true;
    }
}

bool parseMenuExLevel(ResourceReader& r, int depth, std::vector<MenuTemplateItem>& items)
{
    if (depth > kMaxMenuDepth)
        return false;
    for (;;) {
        r.align(4);
        MenuTemplateItem item;
        item.type = r.u32();
        item.state = r.u32();
        item.id = r.u32();
        WORD flags = r.u16();
        item.text = r.text();
        item.popup = (flags & resfmt::kMenuExPopup) != 0;
        if (!r.ok())
            return false;
        if (item.popup) {
            // Only a popup carries a help id, aligned after its text and ahead of its children.
            r.align(4);
            item.helpId = r.u32();
            if (!r.ok() || !parseMenuExLevel(r, depth + 1, item.children))
                return false;
        }
        items.push_back(std::move(item));
        if (flags & resfmt::kMenuExLast)
            return true;
    }
}

}  // namespace

bool ParseMenuTemplate(const void* data, size_t size, MenuTemplate& out)
{
    out = MenuTemplate();
    ResourceReader r(data, size);
    WORD version = r.u16();
    WORD offset = r.u16();
    if (!r.ok())
        return false;
    if (version == 0) {
        r.skip(offset);
        return r.ok() && parseMenuLevel(r, 0, out.items);
    }
    // The offset counts from just after its own word and takes in the four bytes of the help id,
    // hence the `offset - 4` below: 4 means the items follow at once, and less would wrap around.
    if (version != 1 || offset < 4)
        return false;
    out.extended = true;
    out.helpId = r.u32();
    r.skip(offset - 4u);
    return r.ok() && parseMenuExLevel(r, 0, out.items);
}

bool ParseAcceleratorTable(const void* data, size_t size, std::vector<AcceleratorEntry>& out)
{
    out.clear();
    ResourceReader r(data, size);
    // Stops at the entry marked last or when no whole entry is left; a shorter remainder is
    // ignored. A table without entries counts as a failure.
    while (r.remaining() >= resfmt::kAccelEntrySize) {
        WORD flags = r.u16();
        AcceleratorEntry e;
        e.flags = static_cast<BYTE>(flags & 0x7F);
        e.key = r.u16();
        e.command = r.u16();
        // The fourth word is not used, but must be read to reach the next entry.
        r.u16();
        out.push_back(e);
        if (flags & resfmt::kAccelLast)
            break;
    }
    return !out.empty();
}

bool ReadStringFromBlock(const void* data, size_t size, UINT index, std::u16string& out)
{
    out.clear();
    if (index >= resfmt::kStringsPerBlock)
        return false;
    ResourceReader r(data, size);
    // Strings are stored as a length word and that many units, without terminators, so the only
    // way to string 2 is past strings 0 and 1. `index` is the place within the block.
    for (UINT i = 0; i < index; ++i)
        r.skip(size_t{r.u16()} * 2);
    WORD length = r.u16();
    if (!r.ok() || size_t{length} * 2 > r.remaining())
        return false;
    for (WORD i = 0; i < length; ++i)
        out.push_back(static_cast<char16_t>(r.u16()));
    return r.ok();
}

bool ParseIconGroup(const void* data, size_t size, IconGroup& out)
{
    out = IconGroup();
    ResourceReader r(data, size);
    WORD reserved = r.u16();
    WORD type = r.u16();
    WORD count = r.u16();
    // Checking the room for all entries first means a bad count is refused before any entry is
    // added.
    if (!r.ok() || reserved != 0 || (type != resfmt::kGroupIcon && type != resfmt::kGroupCursor) ||
        size_t{count} * resfmt::kGroupEntrySize > r.remaining())
        return false;
    out.cursor = type == resfmt::kGroupCursor;
    for (WORD i = 0; i < count; ++i) {
        IconGroupEntry e;
        if (out.cursor) {
            e.width = r.u16();
            e.height = r.u16();
        } else {
            e.width = r.u8();
            e.height = r.u8();
            e.colorCount = r.u8();
            r.u8();
            // The size is stored in one byte, which cannot hold 256, so 0 stands for it.
            if (e.width == 0)
                e.width = 256;
            if (e.height == 0)
                e.height = 256;
        }
        e.planes = r.u16();
        e.bitCount = r.u16();
        e.bytesInRes = r.u32();
        e.id = r.u16();
        out.entries.push_back(e);
    }
    return r.ok();
}

bool ParseCursorImage(const void* data, size_t size, WORD& hotX, WORD& hotY, const BYTE*& image,
                      size_t& imageSize)
{
    ResourceReader r(data, size);
    hotX = r.u16();
    hotY = r.u16();
    if (!r.ok())
        return false;
    // Points into the caller's data without copying, so it is valid only as long as that is. On
    // failure `image` and `imageSize` are left unset, though the hot spot has been written.
    image = r.current();
    imageSize = r.remaining();
    return true;
}

}  // namespace korvelin
