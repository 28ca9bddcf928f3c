/*
 * Decodes a dialog template held in memory, in the standard or the extended layout, into one
 * DialogTemplateData. ParseDialogTemplate reads the header, the optional font and then the items
 * strictly in stored order, since a field's position depends on the lengths of those before it.
 * Reader keeps the position and a failure flag that stays set, so the parser reads on without
 * testing every field and asks ok() around each item and at the end.
 */
#include "win32/user/DialogTemplate.h"

#include "win32/kernel/CodePage.h"

namespace korvelin::user {

namespace {

class Reader {
public:
    Reader(const BYTE* p, size_t n) : base_(p), size_(n) {}
    bool ok() const { return ok_; }
    WORD word()
    {
        if (pos_ + 2 > size_) return fail();
        WORD v = static_cast<WORD>(base_[pos_] | (base_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    DWORD dword()
    {
        // Separate statements fix the order of the reads; inside one expression the high word
        // could be fetched first.
        DWORD lo = word();
        DWORD hi = word();
        return lo | (hi << 16);
    }
    BYTE byte()
    {
        if (pos_ + 1 > size_) return static_cast<BYTE>(fail());
        return base_[pos_++];
    }
    std::string string16()
    {
        std::wstring w;
        while (ok_) {
            WORD c = word();
            if (!ok_ || c == 0) break;
            w += static_cast<wchar_t>(c);
        }
        return WideToAnsi(w);
    }
    TemplateName nameOrOrdinal()
    {
        TemplateName n;
        WORD first = word();
        if (!ok_ || first == 0) return n;
        if (first == 0xFFFF) {
            n.isOrdinal = true;
            n.ordinal = word();
            return n;
        }
        // This word is already the first character of the name, so it is put back for string16 to
        // read.
        pos_ -= 2;
        n.text = string16();
        return n;
    }
    // Rounds up relative to the start of the data, not its address: 5 becomes 8, 8 stays 8.
    void alignDword() { pos_ = (pos_ + 3) & ~static_cast<size_t>(3); }
    std::vector<BYTE> bytes(size_t n)
    {
        if (pos_ + n > size_) {
            fail();
            return {};
        }
        std::vector<BYTE> v(base_ + pos_, base_ + pos_ + n);
        pos_ += n;
        return v;
    }

private:
    // Moving to the end makes later word and byte reads fail too, each giving 0.
    WORD fail()
    {
        ok_ = false;
        pos_ = size_;
        return 0;
    }
    const BYTE* base_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplateData& out)
{
    if (!data) return false;
    Reader r(static_cast<const BYTE*>(data), size);
    // Null data returns before this reset and leaves out untouched.
    out = DialogTemplateData{};
    WORD first = r.word();
    WORD second = r.word();
    WORD count;
    // Without this signature the same two words are the low and high halves of the standard style.
    out.extended = first == 1 && second == 0xFFFF;
    if (out.extended) {
        out.helpId = r.dword();
        out.exStyle = r.dword();
        out.style = r.dword();
    } else {
        out.style = first | (static_cast<DWORD>(second) << 16);
        out.exStyle = r.dword();
    }
    count = r.word();
    out.x = static_cast<short>(r.word());
    out.y = static_cast<short>(r.word());
    out.cx = static_cast<short>(r.word());
    out.cy = static_cast<short>(r.word());
    out.menu = r.nameOrOrdinal();
    out.cls = r.nameOrOrdinal();
    out.title = r.string16();
    // DS_SETFONT (0x40), or DS_SHELLFONT, which contains it.
    if (out.style & 0x40) {
        out.hasFont = true;
        out.pointSize = r.word();
        if (out.extended) {
            out.weight = r.word();
            out.italic = r.byte();
            out.charSet = r.byte();
        }
        out.face = r.string16();
    }
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.alignDword();
        DialogItemTemplate item;
        if (out.extended) {
            item.helpId = r.dword();
            item.exStyle = r.dword();
            item.style = r.dword();
        } else {
            item.style = r.dword();
            item.exStyle = r.dword();
        }
        item.x = static_cast<short>(r.word());
        item.y = static_cast<short>(r.word());
        item.cx = static_cast<short>(r.word());
        item.cy = static_cast<short>(r.word());
        item.id = out.extended ? r.dword() : r.word();
        item.cls = r.nameOrOrdinal();
        item.text = r.nameOrOrdinal();
        WORD extra = r.word();
        if (extra) {
            // The count covers the data (in the standard form it includes the count word).
            size_t n = out.extended ? extra : (extra >= 2 ? extra - 2u : 0u);
            // A stored count of 6 means 6 bytes here in the extended layout but 4 in the standard
            // one.
            item.creationData = r.bytes(n);
        }
        // An item cut short is dropped, while earlier ones stay in out although the result is
        // false.
        if (r.ok()) out.items.push_back(std::move(item));
    }
    return r.ok();
}

}  // namespace korvelin::user
