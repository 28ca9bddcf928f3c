/*
 * Splits a Windows command line into arguments and quotes one so that the splitter returns it,
 * both scanning once and treating a run of backslashes according to whether a quote follows.
 */
#include "win32/kernel/CommandLine.h"

namespace korvelin {

std::vector<std::string> SplitCommandLine(std::string_view s)
{
    std::vector<std::string> args;
    size_t i = 0;
    for (;;) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i >= s.size())
            return args;
        // Reached only at a non-blank, so a bare "" still yields an empty argument.
        std::string arg;
        bool quoted = false;
        while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
            if (s[i] == '\\') {
                size_t n = 0;
                while (i < s.size() && s[i] == '\\') {
                    ++n;
                    ++i;
                }
                if (i < s.size() && s[i] == '"') {
                    arg.append(n / 2, '\\');
                    // An odd run escapes the quote, which is consumed here: three backslashes and
                    // a quote give one backslash and a quote. After an even run the quote stays
                    // for the next turn.
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (s[i] == '"') {
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += s[i++];
            }
        }
        args.push_back(std::move(arg));
    }
}

std::string QuoteArgument(std::string_view a)
{
    if (!a.empty() && a.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(a);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

}  // namespace korvelin
