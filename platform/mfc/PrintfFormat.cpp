/*
 * Rewrites a printf format string from the Windows dialect into the C library's, copying most of
 * it unchanged and altering the size prefixes and string letters of directives. Both public
 * overloads run one template, which reads flags, width, precision, size and conversion letter in
 * that order. The size is remembered instead of copied, and written in the C library's spelling
 * once the letter is known. For example "%-8I64d" becomes "%-8lld".
 */
#include "mfc/PrintfFormat.h"

namespace korvelin::mfc {

namespace {

// The scan ends at the terminator of set, so a NUL character never matches. The sets used here are
// plain ASCII, so the cast widens them correctly.
template <typename C>
bool isOneOf(C c, const char* set)
{
    for (; *set; ++set)
        if (c == static_cast<C>(*set)) return true;
    return false;
}

template <typename C>
void append(std::basic_string<C>& out, const char* text)
{
    for (; *text; ++text) out.push_back(static_cast<C>(*text));
}

// `wideFormat` says which function reads the result: in the C library %s is always narrow and
// %ls wide, so the Windows meaning of the letters is spelled out explicitly.
template <typename C>
std::basic_string<C> translate(const C* f, bool wideFormat)
{
    std::basic_string<C> out;
    if (!f) return out;
    while (*f) {
        if (*f != C('%')) {
            out.push_back(*f++);
            continue;
        }
        out.push_back(*f++);
        if (*f == C('%')) {
            out.push_back(*f++);
            continue;
        }
        while (*f && isOneOf(*f, "-+ #0")) out.push_back(*f++);
        while (*f && (isOneOf(*f, "0123456789*"))) out.push_back(*f++);
        if (*f == C('.')) {
            out.push_back(*f++);
            while (*f && isOneOf(*f, "0123456789*")) out.push_back(*f++);
        }
        // Size prefixes: 0 none, 'h' short or narrow, 'l' long or wide.
        enum { None, Short, Char, Long, LongLong, Size, Max, PtrDiff, LongDouble } size = None;
        bool sized = true;
        while (sized && *f) {
            if (f[0] == C('I') && f[1] == C('6') && f[2] == C('4')) {
                size = LongLong;
                f += 3;
            } else if (f[0] == C('I') && f[1] == C('3') && f[2] == C('2')) {
                size = None;
                f += 3;
            } else if (*f == C('I')) {
                size = Size;
                ++f;
            } else if (*f == C('h')) {
                // A second h turns short into char, so %hhd comes out as %hhd.
                size = size == Short ? Char : Short;
                ++f;
            } else if (*f == C('l') || *f == C('w')) {
                size = size == Long ? LongLong : Long;
                ++f;
            } else if (*f == C('q')) {
                size = LongLong;
                ++f;
            } else if (*f == C('z')) {
                size = Size;
                ++f;
            } else if (*f == C('j')) {
                size = Max;
                ++f;
            } else if (*f == C('t')) {
                size = PtrDiff;
                ++f;
            } else if (*f == C('L')) {
                size = LongDouble;
                ++f;
            } else {
                sized = false;
            }
        }
        C conv = *f;
        // The text ended inside a directive: what was copied of it stays, but a size prefix read
        // so far is not written.
        if (!conv) break;
        ++f;
        if (conv == C('s') || conv == C('c') || conv == C('S') || conv == C('C')) {
            bool upperLetter = conv == C('S') || conv == C('C');
            // An h or l prefix wins; otherwise the letter decides, relative to the format's own
            // width. %S becomes %ls in a narrow format and %s in a wide one, while %hs becomes %s
            // in both.
            bool wideArg;
            if (size == Short) wideArg = false;
            else if (size == Long) wideArg = true;
            else wideArg = wideFormat ? !upperLetter : upperLetter;
            if (wideArg) out.push_back(C('l'));
            out.push_back(conv == C('S') || conv == C('s') ? C('s') : C('c'));
            continue;
        }
        // Windows' long is 32 bits wide: %ld and %lu read an int, as the callers pass one.
        if (size == Long && isOneOf(conv, "diouxXn")) size = None;
        // Long is still possible here for letters outside the integer set, so %lf keeps its l
        // while %ld has become %d.
        switch (size) {
        case Short: append(out, "h"); break;
        case Char: append(out, "hh"); break;
        case Long: append(out, "l"); break;
        case LongLong: append(out, "ll"); break;
        case Size: append(out, "z"); break;
        case Max: append(out, "j"); break;
        case PtrDiff: append(out, "t"); break;
        case LongDouble: append(out, "L"); break;
        case None: break;
        }
        out.push_back(conv);
    }
    return out;
}

}  // namespace

std::string TranslatePrintfFormat(const char* format) { return translate(format, false); }

std::wstring TranslatePrintfFormat(const wchar_t* format) { return translate(format, true); }

}  // namespace korvelin::mfc
