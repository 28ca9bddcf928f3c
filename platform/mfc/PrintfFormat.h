// Format strings in the Windows printf dialect turned into the C library's.
#pragma once

#include <string>

namespace korvelin::mfc {

// Narrow formats: %S and %C take wide arguments, %hs and %hc narrow ones. Wide formats: %s and %c
// take wide arguments, %S, %C, %hs and %hc narrow ones. In both, %I64 and %ll size 64-bit
// integers, %I32 32-bit ones and %I pointer-sized ones, %w is the same as %l, and %ld and %lu read
// 32-bit values (Windows' long).
std::string TranslatePrintfFormat(const char* format);
std::wstring TranslatePrintfFormat(const wchar_t* format);

}  // namespace korvelin::mfc
