// Any bytes read as RTF: nothing crashes, the document keeps its invariants (at least one
// paragraph, picture runs naming existing pictures, text ranges as long as the document says),
// and a layout of it answers hit tests inside the text. Bytes that are not rich text are also read
// as the control reads plain text: a paragraph per line.
#include "richedit/RichTextLayout.h"
#include "richedit/RtfReader.h"
#include "win32/kernel/CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace korvelin::richedit;

namespace {

void ReadPlainText(const uint8_t* data, size_t size)
{
    std::u32string text;
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) {
        text += korvelin::Cp1252ToUnicode(data[i]);
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')))
            ++lines;
    }
    const RtfDocument doc = RtfDocument::FromPlainText(text, CharFormat{});
    const LONG length = doc.TextLength();
    if (doc.paragraphs.size() != lines || static_cast<LONG>(doc.Text(0, length).size()) != length)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!LooksLikeRtf(reinterpret_cast<const char*>(data), size))
        ReadPlainText(data, size);
    RtfDocument doc = ReadRtf(reinterpret_cast<const char*>(data), size);
    if (doc.paragraphs.empty())
        std::abort();
    for (const Paragraph& p : doc.paragraphs)
        for (const Run& r : p.runs)
            if (r.picture >= 0 && (static_cast<size_t>(r.picture) >= doc.pictures.size() || r.text != U"\uFFFC"))
                std::abort();
    LONG length = doc.TextLength();
    if (static_cast<LONG>(doc.Text(0, length).size()) != length)
        std::abort();
    // Layout shapes every character through the text library, several times the reader's cost:
    // short documents reach its paths, and the reader, which is what takes outside bytes, gets
    // the rest of the time.
    if (size <= 1024) {
        RichTextLayout layout;
        layout.SetDocument(&doc);
        layout.SetWidth(300);
        int height = layout.Height();
        LONG hit = layout.HitTest(150, height / 2);
        if (hit < 0 || hit > length)
            std::abort();
    }
    return 0;
}
