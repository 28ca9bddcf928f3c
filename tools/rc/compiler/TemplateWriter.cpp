/*
 * Serialises dialogs, menus, accelerators, string blocks and icon groups into little-endian byte
 * arrays. Each writer fills a local ByteWriter front to back and returns its buffer. Readers find
 * fields by position, so the order of the calls is the format. Alignment is counted from the start
 * of that buffer, which must therefore begin with the resource's first byte.
 */
#include "tools/rc/compiler/TemplateWriter.h"

#include "win32/kernel/CodePage.h"

namespace rc {

using namespace korvelin;

void ByteWriter::u16(uint16_t v)
{
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::u32(uint32_t v)
{
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
}

// Pads with zero bytes up to the next multiple of n, which must not be 0: at size 10, align(4)
// adds two bytes, and at size 12 none.
void ByteWriter::align(size_t n)
{
    while (bytes_.size() % n)
        bytes_.push_back(0);
}

void ByteWriter::text(const std::string& cp1252)
{
    for (unsigned char c : cp1252)
        u16(static_cast<uint16_t>(Cp1252ToUnicode(c)));
    u16(0);
}

// An absent value is a single 0 unit, the same bytes as an empty text. An ordinal is the marker
// followed by the number, so ordinal 5 takes two units.
void ByteWriter::nameOrOrdinal(const ResourceNameOrOrdinal& v)
{
    if (!v.present) {
        u16(0);
    } else if (v.isOrdinal) {
        u16(resfmt::kOrdinalMarker);
        u16(v.ordinal);
    } else {
        text(v.name);
    }
}

void ByteWriter::append(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

std::vector<uint8_t> WriteDialogTemplate(const DialogTemplate& d)
{
    ByteWriter w;
    // The two forms differ in more than the extra fields: the extended one puts exStyle before
    // style, the plain one after it. The items below follow the same rule.
    if (d.extended) {
        w.u16(1);
        w.u16(resfmt::kDialogExSignature);
        w.u32(d.helpId);
        w.u32(d.exStyle);
        w.u32(d.style);
    } else {
        w.u32(d.style);
        w.u32(d.exStyle);
    }
    w.u16(static_cast<uint16_t>(d.items.size()));
    w.u16(static_cast<uint16_t>(d.x));
    w.u16(static_cast<uint16_t>(d.y));
    w.u16(static_cast<uint16_t>(d.cx));
    w.u16(static_cast<uint16_t>(d.cy));
    w.nameOrOrdinal(d.menu);
    w.nameOrOrdinal(d.windowClass);
    w.text(d.title);
    // The style bit tells a reader whether font fields follow, so they are written exactly when it
    // is set, whatever the font members hold.
    if (d.style & resfmt::kDialogSetFont) {
        w.u16(d.pointSize);
        if (d.extended) {
            w.u16(d.weight);
            w.u8(d.italic);
            w.u8(d.charset);
        }
        w.text(d.typeface);
    }
    for (const DialogItemTemplate& item : d.items) {
        // Items start on 4-byte boundaries, and the variable-length texts and creation data before
        // them can end anywhere. The padding goes before an item, so none trails the last one.
        w.align(4);
        if (d.extended) {
            w.u32(item.helpId);
            w.u32(item.exStyle);
            w.u32(item.style);
        } else {
            w.u32(item.style);
            w.u32(item.exStyle);
        }
        w.u16(static_cast<uint16_t>(item.x));
        w.u16(static_cast<uint16_t>(item.y));
        w.u16(static_cast<uint16_t>(item.cx));
        w.u16(static_cast<uint16_t>(item.cy));
        if (d.extended)
            w.u32(item.id);
        else
            w.u16(static_cast<uint16_t>(item.id));
        w.nameOrOrdinal(item.windowClass);
        w.nameOrOrdinal(item.title);
        if (item.creationData.empty()) {
            w.u16(0);
        } else {
            // The plain form's count includes its own two bytes, the extended form's does not: 6
            // bytes of data are counted as 8 or as 6. Without data both forms write 0.
            w.u16(static_cast<uint16_t>(item.creationData.size() + (d.extended ? 0 : 2)));
            w.append(item.creationData.data(), item.creationData.size());
        }
    }
    // bytes() returns a reference, so the move is what keeps the buffer from being copied; w is
    // not used again.
    return std::move(w.bytes());
}

namespace {

// Writes one level depth first, a popup's children directly after its text. No item count is
// stored: the end flag on a level's last item is what tells a reader to return to the parent
// level.
void writeMenuLevel(ByteWriter& w, const std::vector<MenuTemplateItem>& items)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuTemplateItem& item = items[i];
        const bool last = i + 1 == items.size();
        const bool separator = (item.type & resfmt::kMenuSeparator) != 0;
        uint16_t options = separator ? 0 : static_cast<uint16_t>(item.type | item.state);
        if (item.popup)
            options |= resfmt::kMenuPopup;
        if (last)
            options |= resfmt::kMenuEnd;
        w.u16(options);
        // A popup has no id field in this form; its text follows the options at once.
        if (item.popup) {
            w.text(item.text);
            writeMenuLevel(w, item.children);
        } else {
            w.u16(separator ? 0 : static_cast<uint16_t>(item.id));
            w.text(separator ? std::string() : item.text);
        }
    }
}

void writeMenuExLevel(ByteWriter& w, const std::vector<MenuTemplateItem>& items)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuTemplateItem& item = items[i];
        w.align(4);
        w.u32(item.type);
        w.u32(item.state);
        w.u32(item.id);
        uint16_t flags = 0;
        if (item.popup)
            flags |= resfmt::kMenuExPopup;
        if (i + 1 == items.size())
            flags |= resfmt::kMenuExLast;
        w.u16(flags);
        w.text(item.text);
        if (item.popup) {
            // The text may end off a boundary, so the help id needs its own padding. It is present
            // for popups alone.
            w.align(4);
            w.u32(item.helpId);
            writeMenuExLevel(w, item.children);
        }
    }
}

}  // namespace

std::vector<uint8_t> WriteMenuTemplate(const MenuTemplate& menu)
{
    ByteWriter w;
    if (menu.extended) {
        w.u16(1);
        // The offset of the first item, counted from the end of this field: it skips the 4-byte
        // help id. The header is thus 8 bytes and the first item is already aligned.
        w.u16(4);
        w.u32(menu.helpId);
        writeMenuExLevel(w, menu.items);
    } else {
        w.u16(0);
        w.u16(0);
        writeMenuLevel(w, menu.items);
    }
    return std::move(w.bytes());
}

std::vector<uint8_t> WriteAcceleratorTable(const std::vector<AcceleratorEntry>& entries)
{
    ByteWriter w;
    for (size_t i = 0; i < entries.size(); ++i) {
        uint16_t flags = entries[i].flags;
        // The table carries no count, so the flag on the last entry marks its end. Entries are 8
        // bytes, the closing 0 being padding.
        if (i + 1 == entries.size())
            flags |= resfmt::kAccelLast;
        w.u16(flags);
        w.u16(entries[i].key);
        w.u16(entries[i].command);
        w.u16(0);
    }
    return std::move(w.bytes());
}

std::vector<uint8_t> WriteStringBlock(const std::u16string (&strings)[16])
{
    ByteWriter w;
    // Strings have a length and no terminator, and a reader counts through them to reach a slot.
    // An empty slot must therefore still write its 0 length; "ab" takes 2 + 4 = 6 bytes.
    for (const std::u16string& s : strings) {
        w.u16(static_cast<uint16_t>(s.size()));
        for (char16_t c : s)
            w.u16(static_cast<uint16_t>(c));
    }
    return std::move(w.bytes());
}

std::vector<uint8_t> WriteIconGroup(const IconGroup& group)
{
    ByteWriter w;
    w.u16(0);
    w.u16(group.cursor ? resfmt::kGroupCursor : resfmt::kGroupIcon);
    w.u16(static_cast<uint16_t>(group.entries.size()));
    for (const IconGroupEntry& e : group.entries) {
        if (group.cursor) {
            w.u16(e.width);
            w.u16(e.height);
        } else {
            // Icon sizes have one byte each, where 0 stands for 256. Cursors use two 16-bit fields
            // instead, so both kinds of entry take 14 bytes.
            w.u8(static_cast<uint8_t>(e.width >= 256 ? 0 : e.width));
            w.u8(static_cast<uint8_t>(e.height >= 256 ? 0 : e.height));
            w.u8(e.colorCount);
            w.u8(0);
        }
        w.u16(e.planes);
        w.u16(e.bitCount);
        w.u32(e.bytesInRes);
        w.u16(e.id);
    }
    return std::move(w.bytes());
}

}  // namespace rc
