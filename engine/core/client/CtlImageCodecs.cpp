/*
 * Lists the installed GDI+ codecs, with up to three pseudo-entries in front, and answers MIME type
 * look-ups and builds file dialog filters from the list. Encoders and decoders differ only in the
 * pair of GDI+ functions handed to the shared constructor. The records and the texts GDI+ supplies
 * share one malloc block, freed by the destructor, while the WMF and EMF names are pointed at
 * inside string members, which therefore must not change after construction.
 */
#include "engine/core/client/CtlImageCodecs.h"

#include "engine/core/client/ImageUtilities.h"
#include "gdiplus/GdiplusFlat.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Resources.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace Gdiplus {

namespace {

// An ANSI name, or the text of a string resource when the pointer's value is below 0x10000.
std::wstring NameFrom(const char* name)
{
    if (!name)
        return {};
    const char* ansi = name;
    char loaded[1024];
    if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
        const UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
        // A longer resource text is cut to fit the buffer, terminator included.
        if (LoadStringA(nullptr, id, loaded, sizeof loaded) == 0)
            return {};
        ansi = loaded;
    }
    WideText wide;
    wide.FromAnsi(ansi);
    return wide.text ? std::wstring(wide.text, wide.length) : std::wstring();
}

void AppendAnsi(std::string& out, const WCHAR* text)
{
    if (!text || !*text)
        return;
    // With length -1 the count includes the terminator: "abc" in a single-byte code page gives 4,
    // of which 3 bytes are appended. A result of 0 is a failure and 1 an empty text; both append
    // nothing.
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed < 2)
        return;
    std::string ansi(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), needed, nullptr, nullptr);
    out.append(ansi.data(), static_cast<size_t>(needed - 1));
}

ImageCodecInfo PseudoEntry(const GUID& clsid, const GUID& format, const WCHAR* name, const WCHAR* extension,
                           const WCHAR* mimeType)
{
    ImageCodecInfo entry;
    // Fields not set below, such as the DLL name and the signature pointers, read as null or zero.
    // The texts are stored as pointers only, so they must outlive the entry.
    std::memset(&entry, 0, sizeof entry);
    entry.Clsid = clsid;
    entry.FormatID = format;
    entry.CodecName = name;
    entry.FormatDescription = name;
    entry.FilenameExtension = extension;
    entry.MimeType = mimeType;
    return entry;
}

}  // namespace

CtlImageCodecs::CtlImageCodecs(SizeFunction sizeFunction, ListFunction listFunction, const char* wmfName,
                               const char* emfName, BYTE keepGif, BYTE addJpeg2000)
    : m_wmfName(NameFrom(wmfName)), m_emfName(NameFrom(emfName)), m_keepGif(keepGif)
{
    UINT listed = 0, listSize = 0;
    if (sizeFunction(&listed, &listSize) != Ok)
        return;
    // Counts by the arguments, not by the loaded names. The tests that fill the slots below must
    // stay the same as these, or the entries would not end exactly where the listing begins.
    const UINT pseudo = (addJpeg2000 ? 1 : 0) + (wmfName ? 1 : 0) + (emfName ? 1 : 0);
    // The listing's texts lie behind its records and are pointed at from them, so the listing is
    // written in place, behind the room for the pseudo-entries.
    m_codecs = static_cast<ImageCodecInfo*>(std::malloc(pseudo * sizeof(ImageCodecInfo) + listSize + 1));
    // The extra byte in the request keeps it above zero, so null can only mean failure.
    if (!m_codecs)
        return;
    ImageCodecInfo* listing = m_codecs + pseudo;
    if (listFunction(listed, listSize, listing) == Ok) {
        m_count = listed;
        if (!m_keepGif) {
            for (UINT i = 0; i < m_count; ++i) {
                if (listing[i].FormatID == ImageFormatGIF) {
                    // Only records move; their text pointers are absolute and stay valid. With 5
                    // records and GIF at index 2, the last 2 move down and 4 remain.
                    std::memmove(&listing[i], &listing[i + 1], (m_count - i - 1) * sizeof(ImageCodecInfo));
                    --m_count;
                    break;
                }
            }
        }
    } else if (pseudo == 0) {
        // With pseudo-entries wanted, a failed listing still leaves those; without them there is
        // nothing to keep.
        std::free(m_codecs);
        m_codecs = nullptr;
        return;
    }
    ImageCodecInfo* slot = m_codecs;
    if (addJpeg2000)
        *slot++ = PseudoEntry(CLSID_CtlJpeg2000Codec, CLSID_CtlJpeg2000Codec, L"JPEG2000", L"*.jpg", L"image/jpeg");
    if (wmfName)
        *slot++ = PseudoEntry(CLSID_CtlWmfCodec, ImageFormatWMF, m_wmfName.c_str(), L"*.wmf", L"image/wmf");
    if (emfName)
        *slot++ = PseudoEntry(CLSID_CtlEmfCodec, ImageFormatEMF, m_emfName.c_str(), L"*.emf", L"image/emf");
    // Added last, because the GIF search above needs the count of listed records alone.
    m_count += pseudo;
}

CtlImageCodecs::~CtlImageCodecs()
{
    std::free(m_codecs);
}

bool CtlImageCodecs::GetClsidByMimeType(const char* mimeType, CLSID* clsid) const
{
    WideText wide;
    wide.FromAnsi(mimeType);
    if (!wide.text || !clsid)
        return false;
    // The comparison is exact, including case, and the first match wins, so a pseudo-entry comes
    // before a listed codec of the same type.
    for (UINT i = 0; i < m_count; ++i) {
        if (m_codecs[i].MimeType && std::wcscmp(m_codecs[i].MimeType, wide.text) == 0) {
            *clsid = m_codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

void CtlImageCodecs::GetFilterString(std::string& filter) const
{
    // Appends pairs of description and pattern, each closed by a zero. The second zero that ends a
    // dialog filter is not pushed; the string's own terminator supplies it.
    for (UINT i = 0; i < m_count; ++i) {
        AppendAnsi(filter, m_codecs[i].FormatDescription);
        filter.push_back('\0');
        AppendAnsi(filter, m_codecs[i].FilenameExtension);
        filter.push_back('\0');
    }
}

void CtlImageCodecs::GetAllExtensions(const std::string& label, std::string& out) const
{
    out += label;
    out.push_back('\0');
    // Makes a single pair of the label and all patterns: label "All" with "*.bmp" and "*.gif"
    // gives "All", a zero, "*.bmp;*.gif" and a zero.
    for (UINT i = 0; i < m_count; ++i) {
        if (i > 0)
            out.push_back(';');
        AppendAnsi(out, m_codecs[i].FilenameExtension);
    }
    out.push_back('\0');
}

CtlImageEncoders::CtlImageEncoders(const char* wmfName, const char* emfName, BYTE keepGif, BYTE addJpeg2000)
    : CtlImageCodecs(DllExports::GdipGetImageEncodersSize, DllExports::GdipGetImageEncoders, wmfName, emfName,
                     keepGif, addJpeg2000)
{
}

CtlImageDecoders::CtlImageDecoders(const char* wmfName, const char* emfName, BYTE keepGif, BYTE addJpeg2000)
    : CtlImageCodecs(DllExports::GdipGetImageDecodersSize, DllExports::GdipGetImageDecoders, wmfName, emfName,
                     keepGif, addJpeg2000)
{
}

}  // namespace Gdiplus
