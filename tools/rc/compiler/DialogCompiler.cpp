/*
 * Turns the statements of a dialog into a DialogTemplate with one DialogItemTemplate per control.
 * CompileDialog reads the geometry, then the options in any order up to BEGIN, settles the dialog
 * style and calls compileControl until END. compileControl has two paths: a CONTROL statement
 * spells out its class and style, while the other keywords get theirs from kControls. The helpers
 * share one token stream and must be called in the order of the script's fields. The extended flag
 * widens control ids to 32 bits and permits help ids and the further font fields.
 */
#include "tools/rc/compiler/DialogCompiler.h"

#include <strings.h>

namespace rc {

using korvelin::DialogItemTemplate;
using korvelin::DialogTemplate;
using korvelin::ResourceNameOrOrdinal;
namespace resfmt = korvelin::resfmt;

namespace {

constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;

// How the field before a control's id is read: not there at all, a string or number, or an icon's
// name or number. compileControl also uses NameOrOrdinal to recognise ICON, so another keyword
// given that form would get the optional size too.
enum class TextForm { None, Text, NameOrOrdinal };

struct ControlKind {
    const char* keyword;
    uint16_t classOrdinal;
    uint32_t defaultStyle;
    TextForm text;
};

const ControlKind kControls[] = {
    {"LTEXT", resfmt::kClassStatic, 0x0000 | WS_GROUP, TextForm::Text},
    {"RTEXT", resfmt::kClassStatic, 0x0002 | WS_GROUP, TextForm::Text},
    {"CTEXT", resfmt::kClassStatic, 0x0001 | WS_GROUP, TextForm::Text},
    {"PUSHBUTTON", resfmt::kClassButton, 0x0000 | WS_TABSTOP, TextForm::Text},
    {"DEFPUSHBUTTON", resfmt::kClassButton, 0x0001 | WS_TABSTOP, TextForm::Text},
    {"CHECKBOX", resfmt::kClassButton, 0x0002 | WS_TABSTOP, TextForm::Text},
    {"AUTOCHECKBOX", resfmt::kClassButton, 0x0003 | WS_TABSTOP, TextForm::Text},
    {"RADIOBUTTON", resfmt::kClassButton, 0x0004 | WS_TABSTOP, TextForm::Text},
    {"AUTORADIOBUTTON", resfmt::kClassButton, 0x0009 | WS_TABSTOP, TextForm::Text},
    {"GROUPBOX", resfmt::kClassButton, 0x0007, TextForm::Text},
    {"EDITTEXT", resfmt::kClassEdit, 0x0000 | WS_BORDER | WS_TABSTOP, TextForm::None},
    {"COMBOBOX", resfmt::kClassComboBox, 0x0001 | WS_TABSTOP, TextForm::None},
    {"LISTBOX", resfmt::kClassListBox, 0x0001 | WS_BORDER, TextForm::None},
    {"SCROLLBAR", resfmt::kClassScrollBar, 0x0000, TextForm::None},
    {"ICON", resfmt::kClassStatic, 0x0003, TextForm::NameOrOrdinal},
};

// Class names that are stored as ordinals. A quoted name outside this list stays a string; an
// unquoted one is an error.
struct ClassName {
    const char* name;
    uint16_t ordinal;
};
const ClassName kClassNames[] = {
    {"BUTTON", resfmt::kClassButton},       {"EDIT", resfmt::kClassEdit},
    {"STATIC", resfmt::kClassStatic},       {"LISTBOX", resfmt::kClassListBox},
    {"SCROLLBAR", resfmt::kClassScrollBar}, {"COMBOBOX", resfmt::kClassComboBox},
};

ResourceNameOrOrdinal ordinal(uint16_t v)
{
    ResourceNameOrOrdinal n;
    n.present = true;
    n.isOrdinal = true;
    n.ordinal = v;
    return n;
}

// A control's text: a string, or a number (the id of an image resource).
ResourceNameOrOrdinal controlText(TokenStream& ts)
{
    if (!ts.atString())
        return ordinal(ts.value16("control text"));
    ResourceNameOrOrdinal n;
    n.name = ts.text("control text");
    // An empty string counts as no text.
    n.present = !n.name.empty();
    return n;
}

ResourceNameOrOrdinal controlClass(TokenStream& ts)
{
    if (ts.atString()) {
        const Token at = ts.peek();
        ResourceNameOrOrdinal n;
        n.name = ts.text("a window class");
        if (n.name.empty())
            TokenStream::errorAt(at, "empty window class");
        n.present = true;
        for (const ClassName& c : kClassNames)
            if (strcasecmp(c.name, n.name.c_str()) == 0)
                return ordinal(c.ordinal);
        return n;
    }
    if (ts.peek().kind == TokenKind::Identifier) {
        for (const ClassName& c : kClassNames)
            if (ts.acceptWord(c.name))
                return ordinal(c.ordinal);
        ts.error("unknown window class " + TokenStream::describe(ts.peek()));
    }
    return ordinal(ts.value16("window class"));
}

void readControlId(TokenStream& ts, bool extended, DialogItemTemplate& item)
{
    // Outside DIALOGEX the id is a 16-bit value, so it is read by the narrower call.
    item.id = extended ? ts.value32() : ts.value16("control id");
}

// `[, style [, exstyle [, help id]]]` after the geometry.
void readControlTail(TokenStream& ts, bool extended, uint32_t baseStyle, DialogItemTemplate& item)
{
    // Set first, so that a control that ends here keeps its default style.
    item.style = baseStyle;
    if (!ts.acceptPunct(","))
        return;
    item.style = ts.style(baseStyle);
    if (!ts.acceptPunct(","))
        return;
    item.exStyle = ts.style(0);
    // The comma is only peeked at, so that it is still the current token when a plain DIALOG is
    // refused.
    if (!ts.peek().isPunct(","))
        return;
    if (!extended)
        ts.error("a help id is only allowed in DIALOGEX");
    ts.next();
    item.helpId = ts.value32();
}

// x, y, width, height; an ICON may stop after y.
void readGeometry(TokenStream& ts, DialogItemTemplate& item, bool sizeOptional)
{
    item.x = ts.signed16("x");
    ts.expectPunct(",", "after x");
    item.y = ts.signed16("y");
    // If an ICON stops here, its size keeps the template's initial values. A comma after y commits
    // it to both width and height, so a style can only follow a full size.
    if (sizeOptional) {
        if (!ts.acceptPunct(","))
            return;
    } else {
        ts.expectPunct(",", "after y");
    }
    item.cx = ts.signed16("width");
    ts.expectPunct(",", "after width");
    item.cy = ts.signed16("height");
}

DialogItemTemplate compileControl(TokenStream& ts, bool extended)
{
    DialogItemTemplate item;
    const Token keyword = ts.next();
    // In a CONTROL statement the style is required and comes before the geometry; in the keyword
    // forms it is optional and comes after it.
    if (keyword.isWord("CONTROL")) {
        item.title = ts.nameOrOrdinal("control text");
        ts.expectPunct(",", "after the control text");
        readControlId(ts, extended, item);
        ts.expectPunct(",", "after the control id");
        item.windowClass = controlClass(ts);
        ts.expectPunct(",", "after the window class");
        item.style = ts.style(WS_CHILD | WS_VISIBLE);
        ts.expectPunct(",", "after the style");
        readGeometry(ts, item, false);
        if (ts.acceptPunct(",")) {
            item.exStyle = ts.style(0);
            if (ts.peek().isPunct(",")) {
                if (!extended)
                    ts.error("a help id is only allowed in DIALOGEX");
                ts.next();
                item.helpId = ts.value32();
            }
        }
        return item;
    }
    const ControlKind* kind = nullptr;
    for (const ControlKind& k : kControls)
        if (keyword.isWord(k.keyword))
            kind = &k;
    // kind is dereferenced right below, so this relies on errorAt not returning.
    if (!kind)
        TokenStream::errorAt(keyword, "expected a control, found " + TokenStream::describe(keyword));
    item.windowClass = ordinal(kind->classOrdinal);
    if (kind->text == TextForm::Text) {
        item.title = controlText(ts);
        ts.expectPunct(",", "after the control text");
    } else if (kind->text == TextForm::NameOrOrdinal) {
        item.title = ts.nameOrOrdinal("icon");
        ts.expectPunct(",", "after the icon");
    }
    readControlId(ts, extended, item);
    ts.expectPunct(",", "after the control id");
    const bool icon = kind->text == TextForm::NameOrOrdinal;
    readGeometry(ts, item, icon);
    if (kind->classOrdinal == resfmt::kClassComboBox) {
        // The combo box's kind (simple, drop-down, drop-down list) is one field of the style: a
        // given kind replaces the default CBS_SIMPLE rather than being combined with it.
        constexpr uint32_t kComboKind = 0x0003;
        // The default kind is 1. Combined with a kind of 2 it would read as 3, which is a
        // different kind, so these two bits are left out of the base.
        readControlTail(ts, extended, WS_CHILD | WS_VISIBLE | (kind->defaultStyle & ~kComboKind), item);
        // Zero here means the script chose no kind, and the default goes back in: a COMBOBOX
        // without a style ends as 0x50010001.
        if ((item.style & kComboKind) == 0)
            item.style |= kind->defaultStyle & kComboKind;
        return item;
    }
    readControlTail(ts, extended, WS_CHILD | WS_VISIBLE | kind->defaultStyle, item);
    return item;
}

}  // namespace

DialogTemplate CompileDialog(TokenStream& ts, bool extended, uint16_t& language)
{
    DialogTemplate d;
    d.extended = extended;
    ts.skipMemoryFlags();
    d.x = ts.signed16("x");
    ts.expectPunct(",", "after x");
    d.y = ts.signed16("y");
    ts.expectPunct(",", "after y");
    d.cx = ts.signed16("width");
    ts.expectPunct(",", "after width");
    d.cy = ts.signed16("height");
    if (ts.peek().isPunct(",")) {
        if (!extended)
            ts.error("a help id is only allowed in DIALOGEX");
        ts.next();
        d.helpId = ts.value32();
    }

    // Separate flags, because STYLE 0 and an empty CAPTION must be told apart from leaving the
    // statement out.
    bool styleGiven = false, captionGiven = false;
    uint32_t style = 0;
    while (!ts.atBegin()) {
        if (ts.acceptWord("STYLE")) {
            styleGiven = true;
            // Each STYLE starts from 0, so a second one replaces the first rather than adding to
            // it.
            style = ts.style(0);
        } else if (ts.acceptWord("EXSTYLE")) {
            d.exStyle = ts.style(0);
        } else if (ts.acceptWord("CAPTION")) {
            captionGiven = true;
            d.title = ts.text("a caption");
        } else if (ts.acceptWord("FONT")) {
            d.hasFont = true;
            d.pointSize = ts.value16("point size");
            ts.expectPunct(",", "after the point size");
            d.typeface = ts.text("a typeface");
            if (ts.peek().isPunct(",")) {
                if (!extended)
                    ts.error("FONT takes weight, italic and charset only in DIALOGEX");
                ts.next();
                d.weight = ts.value16("weight");
                // Set before the optional fields are read, so a FONT with a weight but no charset
                // still gets 1.
                d.charset = 1;  // DEFAULT_CHARSET unless given
                if (ts.acceptPunct(",")) {
                    d.italic = ts.value32() ? 1 : 0;
                    if (ts.acceptPunct(",")) {
                        const Token at = ts.peek();
                        uint32_t charset = ts.value32();
                        // Checked at full width, since 256 cast to eight bits would pass as 0.
                        if (charset > 0xFF)
                            TokenStream::errorAt(at, "charset out of range (0..255)");
                        d.charset = static_cast<uint8_t>(charset);
                    }
                }
            } else if (extended) {
                d.charset = 1;
            }
        } else if (ts.acceptWord("MENU")) {
            d.menu = ts.nameOrOrdinal("a menu");
        } else if (ts.acceptWord("CLASS")) {
            d.windowClass = ts.nameOrOrdinal("a window class");
        } else if (!ts.commonOption(language)) {
            ts.error("expected BEGIN or a dialog option, found " + TokenStream::describe(ts.peek()));
        }
    }
    // The caption affects the style only when STYLE is absent: the default is then 0x80C80000,
    // against 0x80880000 without a caption. WS_CAPTION already contains the WS_BORDER bit.
    d.style = styleGiven ? style : (WS_POPUP | WS_BORDER | WS_SYSMENU | (captionGiven ? WS_CAPTION : 0));
    // Runs after the style is settled, because it overrides whatever the script said about this
    // bit. The bit without the font fields, or the fields without the bit, would make the template
    // contradict itself.
    if (d.hasFont)
        d.style |= resfmt::kDialogSetFont;
    else
        d.style &= ~resfmt::kDialogSetFont;  // the font fields exist only with a FONT statement

    ts.expectBegin("of the dialog's controls");
    while (!ts.acceptEnd()) {
        // Tested before compileControl, so a script that runs out is reported as a missing END and
        // not as an unknown control.
        if (ts.atEnd())
            ts.error("missing END of the dialog");
        // Tested before adding, so the list stops at 65535 controls, the largest count 16 bits can
        // hold.
        if (d.items.size() == 0xFFFF)
            ts.error("too many controls");
        d.items.push_back(compileControl(ts, extended));
    }
    return d;
}

}  // namespace rc
