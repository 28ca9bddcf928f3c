/*
 * Expands a message text supplied by the caller in two passes. The first finds the numbered
 * inserts with their formats; the arguments are then fetched in number order, and the second pass
 * builds the output, formatting each insert through printfOne. Only a finished text is copied out,
 * either to the caller's buffer or to a block from LocalAlloc, so a failing call leaves the buffer
 * untouched.
 */
#include "win32/kernel/FormatMessage.h"

#include "win32/kernel/GlobalMemory.h"
#include "win32/kernel/LastError.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// One insert as the scan found it, with `end` one past its last character. "%1!08x!" at position 4
// gives start 4, end 11, number 1 and format "08x".
struct Insert {
    size_t start, end;  // the "%n!fmt!" text
    int number;
    std::string format;  // printf conversion, e.g. "s", "08x", "I64d"
};

bool isFloating(const std::string& f)
{
    const char last = f.empty() ? 's' : f.back();
    return last == 'f' || last == 'e' || last == 'g' || last == 'E' || last == 'G';
}

// Formats one argument. The caller passes all three forms of it, and the conversion decides which
// one is used. The format must have passed validFormat or be the default "s", because it goes to
// snprintf as it is.
std::string printfOne(const std::string& fmt, const void* pointer, uint64_t integer, double real)
{
    // "I64d" becomes "%lld" and "I32u" becomes "%u".
    std::string spec = "%" + fmt;
    // Windows' size prefixes: I64 and I32 become the C library's.
    for (size_t p; (p = spec.find("I64")) != std::string::npos;)
        spec.replace(p, 3, "ll");
    for (size_t p; (p = spec.find("I32")) != std::string::npos;)
        spec.erase(p, 3);
    const char conv = spec.back();
    char buf[512];
    int n = 0;
    if (conv == 's')
        n = std::snprintf(buf, sizeof buf, spec.c_str(), pointer ? static_cast<const char*>(pointer) : "(null)");
    else if (isFloating(fmt))
        n = std::snprintf(buf, sizeof buf, spec.c_str(), real);
    else if (spec.find("ll") != std::string::npos)
        n = std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<unsigned long long>(integer));
    else if (conv == 'p')
        n = std::snprintf(buf, sizeof buf, spec.c_str(), pointer);
    else
        n = std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<unsigned>(integer));
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<size_t>(n));
    // snprintf answers the full length even when it cuts the text off. A string of 600 characters
    // therefore gets 601 bytes, is formatted again, and the resize drops the terminator.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    if (conv == 's')
        std::snprintf(big.data(), big.size(), spec.c_str(), pointer ? static_cast<const char*>(pointer) : "(null)");
    big.resize(static_cast<size_t>(n));
    return big;
}

// Accepts flags, width, precision and size prefixes followed by one conversion. '*' is refused
// because it would take a width from an argument that printfOne does not pass.
bool validFormat(const std::string& f)
{
    if (f.empty() || f.size() > 16)
        return false;
    const char conv = f.back();
    if (!std::strchr("sdiuxXoScCeEfgGp", conv) || conv == 'S' || conv == 'C')
        return false;
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (!std::strchr("-+ #0123456789.I lh", f[i]))
            return false;
    return true;
}

}  // namespace

// The message and language ids are ignored, as there is no message table to look them up in. If
// FORMAT_MESSAGE_FROM_STRING is combined with another source flag, the string is used.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD, DWORD, LPSTR buffer, DWORD size, va_list* arguments)
{
    if (!(flags & FORMAT_MESSAGE_FROM_STRING)) {
        SetLastError((flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE)) ? ERROR_MR_MID_NOT_FOUND
                                                                                          : ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!source || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string text = static_cast<const char*>(source);
    const bool ignoreInserts = flags & FORMAT_MESSAGE_IGNORE_INSERTS;

    // Find the inserts first: a va_list can only be read in order.
    std::vector<Insert> inserts;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (text[i + 1] < '1' || text[i + 1] > '9') {
            ++i;  // an escape such as "%%": its second character starts nothing
            continue;
        }
        Insert ins{i, i + 2, text[i + 1] - '0', "s"};
        // At most two digits belong to the number: "%123" is insert 12 followed by a plain '3'.
        if (ins.end < text.size() && text[ins.end] >= '0' && text[ins.end] <= '9')
            ins.number = ins.number * 10 + (text[ins.end++] - '0');
        if (ins.end < text.size() && text[ins.end] == '!') {
            const size_t close = text.find('!', ins.end + 1);
            // A missing closing '!' or a refused format fails the whole call, even with
            // FORMAT_MESSAGE_IGNORE_INSERTS, since that flag is not consulted during the scan.
            if (close == std::string::npos || !validFormat(text.substr(ins.end + 1, close - ins.end - 1))) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            ins.format = text.substr(ins.end + 1, close - ins.end - 1);
            ins.end = close + 1;
        }
        inserts.push_back(ins);
        // The loop's own increment then lands on the first character after the insert.
        i = ins.end - 1;
    }
    struct Arg {
        const void* pointer = nullptr;
        uint64_t integer = 0;
        double real = 0;
    };
    std::map<int, Arg> args;
    if (!ignoreInserts && !inserts.empty()) {
        if (!arguments) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::map<int, std::string> formats;
        int highest = 0;
        for (const Insert& ins : inserts) {
            // emplace keeps the first format given for a number. In "%1!d! %1!x!" the argument is
            // read once, as for "d", and printed twice.
            formats.emplace(ins.number, ins.format);
            highest = std::max(highest, ins.number);
        }
        // With FORMAT_MESSAGE_ARGUMENT_ARRAY the same parameter carries the address of an array
        // instead of a va_list.
        const auto* array = reinterpret_cast<const DWORD_PTR*>(arguments);
        for (int n = 1; n <= highest; ++n) {
            // Numbers the text leaves out must still be read to reach the later ones. With "%3"
            // alone, arguments 1 and 2 are taken to be strings, so the caller has to pass
            // something of pointer size for them.
            const std::string f = formats.count(n) ? formats[n] : std::string("s");
            Arg a;
            if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
                // Kept in both forms, because printfOne picks the pointer or the integer by the
                // conversion.
                a.integer = array[n - 1];
                a.pointer = reinterpret_cast<const void*>(array[n - 1]);
            } else if (isFloating(f)) {
                a.real = va_arg(*arguments, double);
            } else if (f.find("I64") != std::string::npos || f.find("ll") != std::string::npos) {
                a.integer = va_arg(*arguments, unsigned long long);
            } else if (f.back() == 's' || f.back() == 'p') {
                a.pointer = va_arg(*arguments, const void*);
            } else {
                a.integer = va_arg(*arguments, unsigned);
            }
            args[n] = a;
        }
    }

    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A single '%' at the very end of the text is dropped.
        if (i + 1 >= text.size())
            break;
        const char c = text[i + 1];
        if (c >= '1' && c <= '9') {
            const Insert& ins = inserts[next++];
            if (ignoreInserts) {
                out += text.substr(ins.start, ins.end - ins.start);
            } else {
                const Arg& a = args[ins.number];
                out += printfOne(ins.format, a.pointer, a.integer, a.real);
            }
            i = ins.end - 1;
            continue;
        }
        if (ignoreInserts) {
            out += '%';
            continue;
        }
        ++i;
        if (c == '0')
            break;
        switch (c) {
        case 'n': out += "\r\n"; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        default: out += c;
        }
    }

    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // The block must be fixed: only then is the handle also the address that can be written
        // to. `size` is a minimum here, so 5 characters with size 100 get 100 bytes.
        auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, std::max<size_t>(out.size() + 1, size)));
        if (!block)
            return 0;
        std::memcpy(block, out.c_str(), out.size() + 1);
        *reinterpret_cast<LPSTR*>(buffer) = block;
        return static_cast<DWORD>(out.size());
    }
    // The terminator has to fit too: 5 characters need a size of 6. An empty text also answers 0,
    // without setting an error here.
    if (out.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return static_cast<DWORD>(out.size());
}
