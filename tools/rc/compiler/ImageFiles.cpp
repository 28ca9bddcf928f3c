/*
 * Turns the bytes of icon, cursor and bitmap files into resource data. For an icon or cursor it
 * walks the file's directory, emits each picture as a resource and records a matching group entry,
 * then emits the group last, once the ids and sizes are known. Malformed input ends in a
 * CompileError that names the file and carries the statement's location.
 */
#include "tools/rc/compiler/ImageFiles.h"

#include "tools/rc/compiler/TemplateWriter.h"
#include "win32/kernel/ResourceFormats.h"

namespace rc {

using korvelin::ResourceReader;

namespace {

constexpr size_t kIconDirEntrySize = 16;
constexpr size_t kBitmapFileHeaderSize = 14;
constexpr size_t kCoreHeaderSize = 12;

bool isPng(const std::string& image)
{
    return image.size() >= 8 && image.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
}

struct DibFacts {
    uint32_t width = 0, height = 0;
    uint16_t planes = 0, bitCount = 0;
};

// The size fields of a DIB header; false when the header does not fit.
bool readDibHeader(const std::string& image, DibFacts& f)
{
    ResourceReader r(image.data(), image.size());
    uint32_t headerSize = r.u32();
    // The header states its own size, so that is held between the smallest known header and the
    // image length before the fields are believed.
    if (!r.ok() || headerSize < kCoreHeaderSize || headerSize > image.size())
        return false;
    // The 12-byte core header has 16-bit width and height, longer ones 32-bit; planes and bit
    // count follow as 16-bit values in both.
    if (headerSize == kCoreHeaderSize) {
        f.width = r.u16();
        f.height = r.u16();
    } else {
        f.width = r.u32();
        f.height = r.u32();
    }
    f.planes = r.u16();
    f.bitCount = r.u16();
    return r.ok();
}

}  // namespace

void CompileIconFile(const ImageSource& file, bool cursor, const ResourceId& name, uint16_t language,
                     uint16_t& nextImageId, std::vector<CompiledResource>& out)
{
    const std::string kind = cursor ? "cursor" : "icon";
    auto fail = [&](const std::string& why) { throw CompileError(file.where, "'" + file.fileName + "' " + why); };

    ResourceReader r(file.bytes.data(), file.bytes.size());
    uint16_t reserved = r.u16();
    uint16_t type = r.u16();
    uint16_t count = r.u16();
    if (!r.ok() || reserved != 0 || type != (cursor ? korvelin::resfmt::kGroupCursor : korvelin::resfmt::kGroupIcon))
        fail("is not an " + kind + " file");
    if (count == 0)
        fail("holds no images");
    // Checked before the loop so that its reads stay inside the file: 3 images need 48 bytes of
    // directory.
    if (size_t{count} * kIconDirEntrySize > r.remaining())
        fail("is damaged (its directory is cut short)");

    korvelin::IconGroup group;
    group.cursor = cursor;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t width = r.u8(), height = r.u8(), colors = r.u8();
        r.u8();
        uint16_t a = r.u16(), b = r.u16();  // planes and bit count; a cursor's hot spot
        uint32_t size = r.u32(), offset = r.u32();
        // The size is compared with the room after `offset`, because a 32-bit sum could wrap: 0x20
        // + 0xFFFFFFF0 would give 0x10 and pass.
        if (size == 0 || offset > file.bytes.size() || size > file.bytes.size() - offset)
            fail("is damaged (image " + std::to_string(i + 1) + " lies outside the file)");
        // Ids are 16-bit: the increment after 65535 wraps to 0, which then marks them as used up.
        // The caller must therefore start above 0.
        if (nextImageId == 0)
            fail("makes too many " + kind + " images");
        const std::string image = file.bytes.substr(offset, size);

        korvelin::IconGroupEntry e;
        e.id = nextImageId++;
        DibFacts dib;
        const bool png = isPng(image);
        if (!png && !readDibHeader(image, dib))
            fail("is damaged (image " + std::to_string(i + 1) + " is neither a bitmap nor PNG)");
        CompiledResource picture;
        picture.type = ResourceId::number(cursor ? types::kCursor : types::kIcon);
        picture.name = ResourceId::number(e.id);
        picture.language = language;
        picture.where = file.where;
        if (cursor) {
            // A directory byte of 0 means 256. The words `a` and `b` hold the hot spot here, so
            // planes and bit count come from the DIB header, or are set to 1 and 32 for a PNG.
            e.width = png ? (width ? width : 256) : static_cast<uint16_t>(dib.width);
            e.height = png ? (height ? height : 256) : static_cast<uint16_t>(dib.height);
            e.planes = png ? 1 : dib.planes;
            e.bitCount = png ? 32 : dib.bitCount;
            ByteWriter w;
            w.u16(a);
            w.u16(b);
            w.append(image.data(), image.size());
            picture.data = std::move(w.bytes());
        } else {
            e.width = width ? width : 256;
            e.height = height ? height : 256;
            e.colorCount = colors;
            // Nonzero directory values win. A 0 is filled in from the DIB header, but stays 0 for
            // a PNG, where `dib` was never read.
            e.planes = (a || png) ? a : dib.planes;
            e.bitCount = (b || png) ? b : dib.bitCount;
            picture.data.assign(image.begin(), image.end());
        }
        // Must follow the hot spot, whose four bytes count towards a cursor's size, and precede
        // the move that gives `picture` away.
        e.bytesInRes = static_cast<uint32_t>(picture.data.size());
        group.entries.push_back(e);
        out.push_back(std::move(picture));
    }

    CompiledResource g;
    g.type = ResourceId::number(cursor ? types::kGroupCursor : types::kGroupIcon);
    g.name = name;
    g.language = language;
    g.data = WriteIconGroup(group);
    g.where = file.where;
    out.push_back(std::move(g));
}

std::vector<uint8_t> CompileBitmapFile(const ImageSource& file)
{
    // At least 26 bytes are required, 14 of file header and 12 of the smallest DIB header, so the
    // slice below starts inside the data.
    if (file.bytes.size() < kBitmapFileHeaderSize + kCoreHeaderSize || file.bytes.compare(0, 2, "BM") != 0)
        throw CompileError(file.where, "'" + file.fileName + "' is not a BMP file");
    return std::vector<uint8_t>(file.bytes.begin() + kBitmapFileHeaderSize, file.bytes.end());
}

}  // namespace rc
