// The installed image codecs as GDI+ lists them, with pseudo-entries for JPEG 2000, WMF and EMF
// in front when asked for, turned into file-dialog filters and extension lists or searched for
// the encoder of a MIME type.
#pragma once

#include "gdiplus/Imaging.h"
#include "win32/kernel/Types.h"

#include <string>

namespace Gdiplus {

// {BF8D2ECF-A402-49C2-B3B1-DD6A10744E71}: class and format id of the JPEG 2000 pseudo-entry.
inline constexpr GUID CLSID_CtlJpeg2000Codec = {0xBF8D2ECF, 0xA402, 0x49C2, {0xB3, 0xB1, 0xDD, 0x6A, 0x10, 0x74, 0x4E, 0x71}};
// {FE8FC5FA-FF67-4BCF-A018-3BE402FEB515} and {5952E40C-FF58-4589-91A7-990BCA447E50}.
inline constexpr GUID CLSID_CtlWmfCodec = {0xFE8FC5FA, 0xFF67, 0x4BCF, {0xA0, 0x18, 0x3B, 0xE4, 0x02, 0xFE, 0xB5, 0x15}};
inline constexpr GUID CLSID_CtlEmfCodec = {0x5952E40C, 0xFF58, 0x4589, {0x91, 0xA7, 0x99, 0x0B, 0xCA, 0x44, 0x7E, 0x50}};

class CtlImageCodecs {
public:
    using SizeFunction = Status (*)(UINT* count, UINT* size);
    using ListFunction = Status (*)(UINT count, UINT size, ImageCodecInfo* codecs);

    // A name is ANSI text, a string-resource id below 0x10000 (MAKEINTRESOURCE), or null for
    // no such entry.
    CtlImageCodecs(SizeFunction sizeFunction, ListFunction listFunction, const char* wmfName, const char* emfName,
                   BYTE keepGif, BYTE addJpeg2000);
    CtlImageCodecs(const CtlImageCodecs&) = delete;
    CtlImageCodecs& operator=(const CtlImageCodecs&) = delete;
    virtual ~CtlImageCodecs();

    UINT GetCount() const { return m_count; }
    const ImageCodecInfo* GetCodecs() const { return m_codecs; }

    // The class id of the first entry whose MIME type equals the text exactly.
    bool GetClsidByMimeType(const char* mimeType, CLSID* clsid) const;
    // Appends "description NUL pattern NUL" per entry; the string's own terminator then ends the
    // list as the file dialogs expect.
    void GetFilterString(std::string& filter) const;
    // Appends the label, NUL, every entry's pattern joined by ";", NUL.
    void GetAllExtensions(const std::string& label, std::string& out) const;

private:
    ImageCodecInfo* m_codecs = nullptr;  // one malloc'd block; pseudo-entries first
    UINT m_count = 0;
    std::wstring m_wmfName;
    std::wstring m_emfName;
    BYTE m_keepGif;
};

class CtlImageEncoders : public CtlImageCodecs {
public:
    CtlImageEncoders(const char* wmfName, const char* emfName, BYTE keepGif, BYTE addJpeg2000);
};

class CtlImageDecoders : public CtlImageCodecs {
public:
    CtlImageDecoders(const char* wmfName, const char* emfName, BYTE keepGif, BYTE addJpeg2000);
};

}  // namespace Gdiplus
