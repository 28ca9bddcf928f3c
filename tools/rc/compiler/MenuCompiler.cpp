/*
 * Turns the tokens of a MENU or MENUEX statement into a tree of menu items. CompileMenu reads the
 * options before the block, then compileItems and compileItem call each other, one round per popup
 * level, with each popup filling its own list of children. The extended flag is passed down
 * unchanged and selects between keyword options and numeric fields.
 */
#include "tools/rc/compiler/MenuCompiler.h"

namespace rc {

using korvelin::MenuTemplate;
using korvelin::MenuTemplateItem;
namespace resfmt = korvelin::resfmt;

namespace {

constexpr int kMaxDepth = 64;

struct Option {
    const char* word;
    uint32_t type;
    uint32_t state;
};

// MF_* values: the type bits equal MFT_*, the state bits MFS_*.
const Option kOptions[] = {
    {"CHECKED", 0, 0x0008},    {"GRAYED", 0, 0x0001},     {"INACTIVE", 0, 0x0002},
    {"MENUBARBREAK", 0x0020, 0}, {"MENUBREAK", 0x0040, 0}, {"HELP", 0x4000, 0},
};

// Takes options with or without commas and ORs their bits into the item, so `CHECKED, GRAYED`
// gives state 0x0008 | 0x0001 = 0x0009. A comma with no option after it is an error.
void readOptions(TokenStream& ts, MenuTemplateItem& item)
{
    for (;;) {
        const bool comma = ts.acceptPunct(",");
        const Option* found = nullptr;
        for (const Option& o : kOptions)
            if (ts.peek().isWord(o.word))
                found = &o;
        if (!found) {
            if (comma)
                ts.error("expected a menu option, found " + TokenStream::describe(ts.peek()));
            return;
        }
        ts.next();
        item.type |= found->type;
        item.state |= found->state;
    }
}

// `[, value]`, where an omitted value between commas stays 0.
bool optionalValue(TokenStream& ts, uint32_t& value)
{
    // True means that a comma was read, even if no value followed it, so the caller goes on to the
    // next field. In `"Open", , 8` the id is left alone and 8 becomes the type.
    if (!ts.acceptPunct(","))
        return false;
    if (!ts.peek().isPunct(",") && !ts.atBegin() && !ts.peek().isWord("MENUITEM") && !ts.peek().isWord("POPUP") &&
        !ts.peek().isWord("END") && !ts.peek().isPunct("}"))
        value = ts.value32();
    return true;
}

void compileItems(TokenStream& ts, bool extended, int depth, std::vector<MenuTemplateItem>& items);

MenuTemplateItem compileItem(TokenStream& ts, bool extended, int depth)
{
    MenuTemplateItem item;
    const Token keyword = ts.next();
    if (keyword.isWord("MENUITEM")) {
        if (ts.acceptWord("SEPARATOR")) {
            item.type = resfmt::kMenuSeparator;
            return item;
        }
        item.text = ts.text("the item's text");
        if (extended) {
            if (optionalValue(ts, item.id) && optionalValue(ts, item.type))
                optionalValue(ts, item.state);
        } else {
            ts.expectPunct(",", "after the item's text");
            item.id = ts.value16("menu id");
            readOptions(ts, item);
        }
        return item;
    }
    if (!keyword.isWord("POPUP"))
        TokenStream::errorAt(keyword, "expected MENUITEM, POPUP or END, found " + TokenStream::describe(keyword));
    // The outermost list has depth 0, so popups at depths 0 to 63 pass and a 65th level stops
    // here, before the recursion takes more stack.
    if (depth >= kMaxDepth)
        TokenStream::errorAt(keyword, "menu nested too deeply");
    item.popup = true;
    item.text = ts.text("the popup's text");
    if (extended) {
        if (optionalValue(ts, item.id) && optionalValue(ts, item.type) && optionalValue(ts, item.state))
            optionalValue(ts, item.helpId);
    } else {
        readOptions(ts, item);
    }
    compileItems(ts, extended, depth + 1, item.children);
    return item;
}

void compileItems(TokenStream& ts, bool extended, int depth, std::vector<MenuTemplateItem>& items)
{
    const Token begin = ts.peek();
    ts.expectBegin("of the menu items");
    while (!ts.acceptEnd()) {
        // Tested before compileItem, which would otherwise complain about an unexpected token
        // instead of the missing END.
        if (ts.atEnd())
            ts.error("missing END of the menu");
        items.push_back(compileItem(ts, extended, depth));
    }
    if (items.empty())
        TokenStream::errorAt(begin, "a menu needs at least one item");
}

}  // namespace

MenuTemplate CompileMenu(TokenStream& ts, bool extended, uint16_t& language)
{
    MenuTemplate menu;
    menu.extended = extended;
    ts.skipMemoryFlags();
    while (!ts.atBegin()) {
        // This may replace the caller's language, so the caller must use that variable only after
        // CompileMenu has returned.
        if (!ts.commonOption(language))
            ts.error("expected BEGIN of the menu, found " + TokenStream::describe(ts.peek()));
    }
    compileItems(ts, extended, 0, menu.items);
    return menu;
}

}  // namespace rc
