// Windows command lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvelin {

// Splits a command line as the Windows C runtime does: blanks and tabs separate arguments, double
// quotes group (a doubled quote inside quotes is a literal quote), 2n backslashes before a quote
// give n backslashes and n+1 backslashes give n and a literal quote; other backslashes are literal.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Quotes an argument (when needed) so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(std::string_view argument);

}  // namespace korvelin
