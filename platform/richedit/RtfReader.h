// Reads RTF into an RtfDocument.
//
// Understood: the font and colour tables, paragraph formatting (\pard, \ql \qc \qr \qj, \li \ri
// \fi, \sb \sa, \tx), character formatting (\plain, \f, \fs, \b, \i, \ul, \cf), \par, \line,
// \tab, the usual special characters, \'hh escapes in code page 1252, \u with its \uc skip
// count, and pictures (\pict with \pngblip or \jpegblip, \picw \pich \picwgoal \pichgoal
// \picscalex \picscaley, hex or \bin data). Ignorable destinations (\*) and the destinations
// that hold no text of the document are skipped with everything in them.
//
// Damaged input is read as far as it makes sense: a missing closing brace ends the document,
// an extra one is ignored, numbers are clamped, nesting deeper than kMaxGroupDepth is skipped
// (without recursion), and a picture whose data does not decode is left out.
#pragma once

#include "richedit/RtfDocument.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace korvelin::richedit {

constexpr int kMaxGroupDepth = 256;

// Asked for each picture (decoded, with its file bytes) at the character position where it is
// about to be inserted; answering false leaves the picture out.
using PictureFilter = std::function<bool(const Picture& picture, const std::vector<unsigned char>& data, LONG position)>;

// True when the data starts like RTF ("{\rtf").
bool LooksLikeRtf(const char* data, size_t size);

// Reads RTF. Text before any formatting is in the default font at 12 points, as \plain gives.
RtfDocument ReadRtf(const char* data, size_t size, const PictureFilter& filter = nullptr);

}  // namespace korvelin::richedit
