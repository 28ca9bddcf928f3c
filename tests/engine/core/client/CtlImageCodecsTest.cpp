/*
 * Checks the codec lists that combine what GDI+ reports with optional pseudo-entries for JPEG2000,
 * WMF and EMF. Some tests use the real GDI+ listing and measure against its own count; others pass
 * scripted functions, one giving the size and one filling the records, to control the contents or
 * make either step fail. The lists are then examined directly, searched by MIME type, or turned
 * into the strings with embedded NULs that file dialogs take as filters.
 */
#include "engine/core/client/CtlImageCodecs.h"

#include "gdiplus/Gdiplus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

using namespace Gdiplus;

namespace {

int CountFormat(const CtlImageCodecs& list, const GUID& format)
{
    int n = 0;
    for (UINT i = 0; i < list.GetCount(); ++i)
        n += list.GetCodecs()[i].FormatID == format;
    return n;
}

// Scripted codec listings: two codecs, or a listing that fails.
const WCHAR* const kDescriptions[2] = {L"First", L"Second"};
const WCHAR* const kExtensions[2] = {L"*.one;*.uno", L"*.two"};

// Reports the size in bytes, as the GDI+ functions do; the count it gives is what TwoList later
// fills.
Status TwoSize(UINT* count, UINT* size)
{
    *count = 2;
    *size = 2 * sizeof(ImageCodecInfo);
    return Ok;
}

Status TwoList(UINT count, UINT, ImageCodecInfo* codecs)
{
    for (UINT i = 0; i < count; ++i) {
        // Fields that are not set below stay null, the MIME type among them. The count must not
        // exceed 2, the length of the text arrays.
        std::memset(&codecs[i], 0, sizeof codecs[i]);
        codecs[i].FormatDescription = kDescriptions[i];
        codecs[i].FilenameExtension = kExtensions[i];
    }
    return Ok;
}

Status FailingList(UINT, UINT, ImageCodecInfo*)
{
    return GenericError;
}

// Leaves both outputs unwritten, so a caller has to go by the status alone.
Status FailingSize(UINT*, UINT*)
{
    return GenericError;
}

}  // namespace

TEST(CtlImageCodecs, DropsGifOnlyWhenAskedTo)
{
    UINT listed = 0, size = 0;
    ASSERT_EQ(GetImageDecodersSize(&listed, &size), Ok);
    // The third argument decides whether GIF stays in the list, the fourth whether the JPEG2000
    // entry is added.
    CtlImageDecoders withGif(nullptr, nullptr, 1, 0);
    CtlImageDecoders withoutGif(nullptr, nullptr, 0, 0);
    EXPECT_EQ(withGif.GetCount(), listed);
    EXPECT_EQ(CountFormat(withGif, ImageFormatGIF), 1);
    EXPECT_EQ(withoutGif.GetCount(), listed - 1);
    EXPECT_EQ(CountFormat(withoutGif, ImageFormatGIF), 0);
    EXPECT_EQ(CountFormat(withoutGif, ImageFormatPNG), 1);
    // The records behind the removed one moved down intact.
    for (UINT i = 0; i < withoutGif.GetCount(); ++i)
        EXPECT_NE(withoutGif.GetCodecs()[i].MimeType, nullptr);
}

TEST(CtlImageCodecs, PutsThePseudoEntriesFirst)
{
    UINT listed = 0, size = 0;
    ASSERT_EQ(GetImageEncodersSize(&listed, &size), Ok);
    CtlImageEncoders list("Windows-Metafile", "Erweiterte Metafile", 1, 1);
    // Three extra entries: JPEG2000 from the last flag, and WMF and EMF because a name was given
    // for each. They stand in that order ahead of the GDI+ codecs.
    ASSERT_EQ(list.GetCount(), listed + 3);
    const ImageCodecInfo* c = list.GetCodecs();
    EXPECT_EQ(c[0].Clsid, CLSID_CtlJpeg2000Codec);
    EXPECT_EQ(c[0].FormatID, CLSID_CtlJpeg2000Codec);
    EXPECT_STREQ(c[0].CodecName, L"JPEG2000");
    EXPECT_STREQ(c[0].FilenameExtension, L"*.jpg");
    EXPECT_STREQ(c[0].MimeType, L"image/jpeg");
    EXPECT_EQ(c[0].Flags, 0u);
    EXPECT_EQ(c[0].DllName, nullptr);
    EXPECT_EQ(c[1].Clsid, CLSID_CtlWmfCodec);
    EXPECT_EQ(c[1].FormatID, ImageFormatWMF);
    EXPECT_STREQ(c[1].FormatDescription, L"Windows-Metafile");
    EXPECT_STREQ(c[1].MimeType, L"image/wmf");
    EXPECT_EQ(c[2].Clsid, CLSID_CtlEmfCodec);
    EXPECT_EQ(c[2].FormatID, ImageFormatEMF);
    EXPECT_STREQ(c[2].CodecName, L"Erweiterte Metafile");
    EXPECT_STREQ(c[2].FilenameExtension, L"*.emf");

    // With a failing listing the pseudo-entries stand alone; without them the list is empty.
    CtlImageCodecs alone(TwoSize, FailingList, "WMF", nullptr, 0, 1);
    // JPEG2000 and WMF. The null EMF name leaves that entry out, and the two codecs announced by
    // TwoSize do not count, as listing them failed.
    ASSERT_EQ(alone.GetCount(), 2u);
    EXPECT_EQ(alone.GetCodecs()[0].Clsid, CLSID_CtlJpeg2000Codec);
    EXPECT_EQ(alone.GetCodecs()[1].Clsid, CLSID_CtlWmfCodec);
    EXPECT_EQ(CtlImageCodecs(TwoSize, FailingList, nullptr, nullptr, 0, 0).GetCount(), 0u);
    // A name given as a string-resource id is looked up, not read as text; the program has no
    // such string, so the entry has an empty name.
    CtlImageCodecs byId(TwoSize, FailingList, nullptr, reinterpret_cast<const char*>(uintptr_t{9999}), 1, 0);
    // An empty name still makes an entry; only a null name leaves it out.
    ASSERT_EQ(byId.GetCount(), 1u);
    EXPECT_EQ(byId.GetCodecs()[0].Clsid, CLSID_CtlEmfCodec);
    EXPECT_STREQ(byId.GetCodecs()[0].FormatDescription, L"");
    // When even the size query fails, the pseudo-entries are left out too, although all three were
    // asked for. This differs from a listing that fails later.
    EXPECT_EQ(CtlImageCodecs(FailingSize, TwoList, "WMF", "EMF", 1, 1).GetCount(), 0u);
}

TEST(CtlImageCodecs, FindsEncodersByExactMimeType)
{
    CtlImageEncoders encoders(nullptr, nullptr, 1, 0);
    CLSID clsid = {};
    ASSERT_TRUE(encoders.GetClsidByMimeType("image/png", &clsid));
    EXPECT_EQ(clsid, CLSID_PngCodec);
    ASSERT_TRUE(encoders.GetClsidByMimeType("image/jpeg", &clsid));
    EXPECT_EQ(clsid, CLSID_JpegCodec);
    clsid = {};
    // The comparison respects case and needs the whole string, so neither other capitals nor a
    // prefix match.
    EXPECT_FALSE(encoders.GetClsidByMimeType("IMAGE/PNG", &clsid));
    EXPECT_FALSE(encoders.GetClsidByMimeType("image/pn", &clsid));
    EXPECT_FALSE(encoders.GetClsidByMimeType("", &clsid));
    EXPECT_FALSE(encoders.GetClsidByMimeType(nullptr, &clsid));
    // A failed search leaves the caller's CLSID as it was.
    EXPECT_EQ(clsid, CLSID{});

    // A pseudo-entry ahead of the codecs answers first.
    CtlImageEncoders withJpeg2000(nullptr, nullptr, 1, 1);
    // The JPEG2000 entry carries the same MIME type as the ordinary JPEG codec, so the order in
    // the list decides.
    ASSERT_TRUE(withJpeg2000.GetClsidByMimeType("image/jpeg", &clsid));
    EXPECT_EQ(clsid, CLSID_CtlJpeg2000Codec);
}

TEST(CtlImageCodecs, BuildsFilterAndExtensionLists)
{
    CtlImageCodecs two(TwoSize, TwoList, nullptr, nullptr, 1, 0);
    std::string filter = "keep";
    two.GetFilterString(filter);
    // The text is appended to what the string already holds. The length is explicit because of the
    // embedded NULs: 10 + 12 + 7 + 6 = 35.
    EXPECT_EQ(filter, std::string("keepFirst\0*.one;*.uno\0Second\0*.two\0", 35));
    std::string all;
    two.GetAllExtensions("Alle Bilder", all);
    // One label, then the patterns of all codecs joined by semicolons: 12 + 18 = 30 characters
    // with both NULs.
    EXPECT_EQ(all, std::string("Alle Bilder\0*.one;*.uno;*.two\0", 30));
    EXPECT_EQ(all.c_str()[all.size()], '\0');  // the string's own terminator closes the list

    CtlImageCodecs none(FailingSize, TwoList, nullptr, nullptr, 1, 0);
    std::string empty = "x";
    none.GetFilterString(empty);
    EXPECT_EQ(empty, "x");
    std::string label;
    none.GetAllExtensions("Bilder", label);
    // Without codecs the label is still followed by an empty pattern and its NUL, whereas
    // GetFilterString above adds nothing at all.
    EXPECT_EQ(label, std::string("Bilder\0\0", 8));

    // Texts outside ASCII come out in code page 1252.
    std::string wmf;
    // The literal is split before the e, which is a hex digit and would otherwise become part of
    // the escape.
    CtlImageCodecs named(TwoSize, FailingList, "Gr\xF6\xDF" "e", nullptr, 1, 0);
    named.GetFilterString(wmf);
    EXPECT_EQ(wmf, std::string("Gr\xF6\xDF" "e\0*.wmf\0", 12));
}
