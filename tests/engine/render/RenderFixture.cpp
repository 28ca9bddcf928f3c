/*
 * Brings GDI+ and the engine up and down around each test and supplies the data the tests feed in
 * and read back. GDI+ starts before the engine and shuts down after it, and the device accessors
 * need a started engine because they go through its global object. Image bytes are made in memory,
 * either by a GDI+ encoder or written by hand as a BMP, and texture contents come back as plain
 * pixel vectors. A memory loader hands out named blocks through the engine's loader callbacks,
 * while a temporary folder serves tests that need real files.
 */
#include "RenderFixture.h"

#include "com/Stream.h"
#include "engine/core/LoaderRecords.h"
#include "gdiplus/Gdiplus.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace rendertest {

void RenderFixture::SetUp()
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&token, &input, nullptr));
    m_gdiplus = token;
}

void RenderFixture::TearDown()
{
    // One stop need not be the last, so this repeats until the global object is gone. It comes
    // before the GDI+ shutdown, because GDI+ objects must not outlive it.
    while (g_pAllGlobals)
        TVStop();
    Gdiplus::GdiplusShutdown(m_gdiplus);
}

void RenderFixture::Start()
{
    ASSERT_EQ(S_OK, TVStart(nullptr));
}

MemoryDevice* RenderFixture::Primary() const
{
    return static_cast<MemoryDevice*>(g_pAllGlobals->m_devices.m_primary->m_device);
}

MemoryDevice* RenderFixture::DeviceAt(size_t index) const
{
    // The bounds-checked at() makes a wrong index throw instead of reading past the list.
    return static_cast<MemoryDevice*>(g_pAllGlobals->m_devices.m_list.m_devices.at(index)->m_device);
}

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::string path = KORVELIN_TEST_DATA "/render/";
    path += name;
    return ReadFile(path);
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A failed open is reported but does not end the function, so the caller then gets an empty
    // vector.
    EXPECT_TRUE(file.good()) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> EncodeImage(UINT width, UINT height, const std::vector<uint32_t>& argb, const CLSID& encoder)
{
    Gdiplus::Bitmap bitmap(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x)
            bitmap.SetPixel(static_cast<INT>(x), static_cast<INT>(y), Gdiplus::Color(argb[y * width + x]));
    }
    IStream* stream = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    EXPECT_EQ(Gdiplus::Ok, bitmap.Save(stream, &encoder));
    STATSTG stat;
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<uint8_t> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    // Saving leaves the stream position behind the written bytes, so it must go back to 0 or the
    // read would return nothing.
    LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    stream->Release();
    return bytes;
}

std::vector<uint8_t> MakeBmp(UINT width, UINT height, const std::vector<uint32_t>& pixels,
                             const std::vector<uint32_t>& palette)
{
    const bool indexed = !palette.empty();
    const UINT bytesPerPixel = indexed ? 1 : 3;
    // BMP rows are padded to a multiple of 4 bytes: 2 pixels at 24 bits take 6 bytes, and (6 + 3)
    // & ~3 gives 8.
    const UINT stride = (width * bytesPerPixel + 3) & ~3u;
    // The pixels follow 14 + 40 bytes of headers and 4 bytes for each palette entry, so a palette
    // of 2 puts them at 62.
    const UINT offset = 54 + static_cast<UINT>(palette.size()) * 4;
    std::vector<uint8_t> bmp(offset + stride * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bmp[26] = 1;
    bmp[28] = static_cast<uint8_t>(indexed ? 8 : 24);
    put32(46, static_cast<uint32_t>(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i)
        put32(54 + i * 4, palette[i] & 0x00FFFFFF);
    for (UINT y = 0; y < height; ++y) {
        // The last row is stored first. With a height of 2, y = 0 lands one stride after the
        // offset and y = 1 directly at it.
        uint8_t* row = bmp.data() + offset + size_t(height - 1 - y) * stride;
        for (UINT x = 0; x < width; ++x) {
            const uint32_t p = pixels[y * width + x];
            if (indexed) {
                // With a palette the low byte of a pixel value is the palette index, not a colour.
                row[x] = static_cast<uint8_t>(p);
            } else {
                row[x * 3] = static_cast<uint8_t>(p);
                row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
            }
        }
    }
    return bmp;
}

std::vector<uint32_t> Pixels(IDirect3DTexture8* texture)
{
    std::vector<uint32_t> out;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) ||
        FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
        ADD_FAILURE() << "no level 0";
        return out;
    }
    out.resize(size_t(desc.Width) * desc.Height);
    // Rows are copied one at a time because the pitch may be larger than width * 4.
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&out[size_t(y) * desc.Width], static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                    desc.Width * 4);
    texture->UnlockRect(0);
    return out;
}

namespace {

int MemoryLoad(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
{
    auto* loader = static_cast<MemoryLoader*>(request->context);
    std::string name = request->name;
    // Keys are stored in upper case, which makes the lookup ignore case. The cast matters because
    // toupper is undefined for negative char values.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = loader->files.find(name);
    if (it == loader->files.end())
        return LOADER_NOT_MINE;
    ++loader->loads;
    // MemoryFree uses delete[], so the copy must come from new[]. The extra byte is not counted in
    // the reported size.
    auto* copy = new unsigned char[it->second.size() + 1];
    std::memcpy(copy, it->second.data(), it->second.size());
    *data = copy;
    *size = static_cast<uint32_t>(it->second.size());
    *location = nullptr;
    *word = nullptr;
    return LOADER_LOADED;
}

void MemoryFree(void*, void* data, char*, void*, LoadedPart_*)
{
    delete[] static_cast<unsigned char*>(data);
}

int MemoryAlternatives(void* context, const char* name, ILoaderAlternativeVector* list)
{
    auto* loader = static_cast<MemoryLoader*>(context);
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = loader->alternatives.find(upper);
    if (it == loader->alternatives.end())
        return LOADER_NOT_MINE;
    for (const auto& entry : it->second) {
        LoaderAlternativeStruct_TYP alternative;
        alternative.name = entry.first;
        alternative.value = entry.second;
        list->PushBack(alternative);
    }
    return 0;
}

}  // namespace

MemoryLoader::MemoryLoader(int32_t type)
{
    const LoaderCallbacks callbacks = {MemoryLoad, MemoryFree, nullptr, this, nullptr, MemoryAlternatives};
    EXPECT_EQ(S_OK, RegisterLoader(type, &callbacks, TRUE, &m_handle));
}

MemoryLoader::~MemoryLoader()
{
    // After the engine has stopped there is nothing left to unregister from, so a loader may
    // outlive it.
    if (g_pAllGlobals)
        UnregisterLoader(&m_handle);
}

TempFolder::TempFolder()
{
    static std::atomic<int> counter{0};
    // The process id keeps test processes running side by side apart, and the counter separates
    // folders within one process.
    path = (std::filesystem::temp_directory_path() /
            ("korvelin-render-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
               .string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder()
{
    std::filesystem::remove_all(path);
}

std::string TempFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::string file = path + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return file;
}

}  // namespace rendertest
