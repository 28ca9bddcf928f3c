/*
 * Parses an accelerator table into entries of key, command and flags. CompileAccelerators reads
 * the options before BEGIN, then calls compileEntry until END; compileEntry takes one entry's
 * tokens from the shared stream and stops at the first token that is not an option. Checks that
 * involve several options wait until all of them have been read, as they may come in any order.
 */
#include "tools/rc/compiler/AcceleratorCompiler.h"

namespace rc {

namespace {

constexpr uint8_t FVIRTKEY = 0x01;
constexpr uint8_t FNOINVERT = 0x02;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;

korvelin::AcceleratorEntry compileEntry(TokenStream& ts)
{
    korvelin::AcceleratorEntry e;
    // Kept so that errors found after the options still point at the key.
    const Token event = ts.peek();
    bool fromString = false, controlForm = false;
    if (ts.atString()) {
        std::string s = ts.text("a key");
        fromString = true;
        if (s.size() == 2 && s[0] == '^') {
            char c = s[1];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c < 'A' || c > 'Z')
                TokenStream::errorAt(event, "'^' must be followed by a letter");
            // Control characters count from 1: "^C" and "^c" both give 'C' - 'A' + 1 = 3.
            e.key = static_cast<uint16_t>(c - 'A' + 1);
            controlForm = true;
        } else if (s.size() == 1) {
            // Going through unsigned char keeps bytes above 127 positive; a sign-extended byte
            // would become a key near 0xFFFF.
            e.key = static_cast<unsigned char>(s[0]);
        } else {
            TokenStream::errorAt(event, "an accelerator key is one character or '^' and a letter");
        }
    } else {
        e.key = ts.value16("key");
    }
    ts.expectPunct(",", "after the key");
    e.command = ts.value16("command id");

    bool ascii = false;
    for (;;) {
        // The comma is optional, but once read it must be followed by an option. Without one, an
        // unknown token ends the entry and is left for the next.
        const bool comma = ts.acceptPunct(",");
        if (ts.acceptWord("ASCII"))
            ascii = true;
        else if (ts.acceptWord("VIRTKEY"))
            e.flags |= FVIRTKEY;
        else if (ts.acceptWord("NOINVERT"))
            e.flags |= FNOINVERT;
        else if (ts.acceptWord("ALT"))
            e.flags |= FALT;
        else if (ts.acceptWord("SHIFT"))
            e.flags |= FSHIFT;
        else if (ts.acceptWord("CONTROL"))
            e.flags |= FCONTROL;
        else if (comma)
            ts.error("expected an accelerator option, found " + TokenStream::describe(ts.peek()));
        else
            break;
    }
    const bool virtkey = (e.flags & FVIRTKEY) != 0;
    if (ascii && virtkey)
        TokenStream::errorAt(event, "an accelerator cannot be both ASCII and VIRTKEY");
    if (virtkey && controlForm)
        TokenStream::errorAt(event, "\"^X\" keys are ASCII keys, not VIRTKEY");
    if (!virtkey && (e.flags & (FSHIFT | FCONTROL)))
        TokenStream::errorAt(event, "SHIFT and CONTROL need VIRTKEY");
    // Only string keys are raised: VK_F1 is 0x70, the code of 'p', so a numeric key treated this
    // way would become 0x50.
    if (virtkey && fromString && e.key >= 'a' && e.key <= 'z')
        e.key = static_cast<uint16_t>(e.key - 'a' + 'A');
    return e;
}

}  // namespace

std::vector<korvelin::AcceleratorEntry> CompileAccelerators(TokenStream& ts, uint16_t& language)
{
    ts.skipMemoryFlags();
    while (!ts.atBegin()) {
        if (!ts.commonOption(language))
            ts.error("expected BEGIN of the accelerators, found " + TokenStream::describe(ts.peek()));
    }
    // Kept to place the empty-table error, which is known only once END has been read.
    const Token begin = ts.next();
    std::vector<korvelin::AcceleratorEntry> entries;
    while (!ts.acceptEnd()) {
        if (ts.atEnd())
            ts.error("missing END of the accelerators");
        entries.push_back(compileEntry(ts));
    }
    if (entries.empty())
        TokenStream::errorAt(begin, "an accelerator table needs at least one entry");
    return entries;
}

}  // namespace rc
