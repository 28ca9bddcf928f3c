#include "libs/scenegraph/SceneLoadFromBuffer.h"

#include "libs/scenegraph/SceneGraph.h"
#include "libs/scenegraph/VRML97Parser.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "win32/kernel/Files.h"
#include "win32/kernel/CRuntimeFiles.h"
#include "win32/kernel/PathResolve.h"

namespace CyberX3D {

namespace {

// A temporary file that is deleted when its holder goes, whatever ends the work on it (a parse
// that throws for lack of memory among them).
// The file exists from the moment its name is made, and nothing after that may need memory to
// delete it again: its place on the host is had, with room for the name, before it is made.
class TemporaryFile {
public:
    // `hostFolder` is the folder's host path with a separator at its end and room for the name.
    TemporaryFile(const char* name, std::string hostFolder) : mHostPath(std::move(hostFolder))
    {
        std::snprintf(mName, sizeof mName, "%s", name);
        const char* base = std::strrchr(mName, '\\');
        mHostPath.append(base ? base + 1 : mName);
    }
    ~TemporaryFile() { std::remove(mHostPath.c_str()); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const char* name() const { return mName; }

    // Room for a file name that GetTempFileNameA makes with a three-letter prefix.
    static constexpr std::size_t kNameRoom = 16;

private:
    char mName[MAX_PATH];
    std::string mHostPath;
};

}  // namespace

int GetBufferFormat(const void* data, std::size_t size)
{
    if (!data || size < 5)
        return kBufferFormatUnknown;
    const auto* bytes = static_cast<const char*>(data);
    if (std::memcmp(bytes, "#VRML", 5) == 0)
        return kBufferFormatVRML;
    if (std::memcmp(bytes, "<?xml", 5) == 0)
        return kBufferFormatXML;
    if (std::memcmp(bytes, "GIF", 3) == 0)
        return kBufferFormatGIF;
    if (std::memcmp(bytes + 1, "PNG", 3) == 0)
        return kBufferFormatPNG;
    return kBufferFormatUnknown;
}

int GetFileHeadFormat(const char* path)
{
    if (!path)
        return kBufferFormatUnknown;
    FILE* file = fopen(path, "rb");
    if (!file)
        return kBufferFormatUnknown;
    char head[5];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return got == sizeof head ? GetBufferFormat(head, got) : kBufferFormatUnknown;
}

bool VRML97Parser::LoadFromBuffer(const void* data, std::size_t size, ParserCallback callback, void* callbackData)
{
    if (!data)
        return false;
    // More than the file load reads is refused before anything is written.
    if (size > kMaxFileSize) {
        mResult->clear();
        mResult->setReason(ParseReason::FileTooLarge, {std::string(), std::to_string(size)});
        return false;
    }
    char folder[260];
    char name[260];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    std::string hostFolder;
    if (length != 0 && length < sizeof folder) {
        hostFolder = korvelin::HostPathOf(folder);
        if (!hostFolder.empty() && hostFolder.back() != '/')
            hostFolder += '/';
        hostFolder.reserve(hostFolder.size() + TemporaryFile::kNameRoom);
    }
    if (hostFolder.empty() || GetTempFileNameA(folder, "X3D", 0, name) == 0) {
        mResult->clear();
        mResult->setReason(ParseReason::CannotCreateTemporaryFile);
        return false;
    }
    const TemporaryFile copy(name, std::move(hostFolder));
    FILE* file = fopen(copy.name(), "wb");
    // One write of all the bytes; a short write counts as none.
    bool written = file && std::fwrite(data, size, 1, file) == 1;
    // A failing close may have lost buffered bytes: the file is not what was given.
    if (file && std::fclose(file) != 0)
        written = false;
    if (!written) {
        mResult->clear();
        mResult->setReason(ParseReason::CannotWriteTemporaryFile);
        return false;
    }
    return load(copy.name(), callback, callbackData);
}

bool LoadSceneFromBuffer(SceneGraph* sceneGraph, const void* data, std::size_t size, bool initialize,
                         ParserCallback callback, void* callbackData)
{
    if (!sceneGraph)
        return false;
    ParserResult& result = sceneGraph->getParserResult();
    result.clear();
    if (GetBufferFormat(data, size) != kBufferFormatVRML) {
        result.setReason(ParseReason::NotVrml);
        return false;
    }
    std::unique_ptr<VRML97Parser> parser(new (std::nothrow) VRML97Parser());
    if (!parser)
        return false;
    parser->setParserResult(&result);
    result.ok = parser->LoadFromBuffer(data, size, callback, callbackData);
    if (!result.ok)
        return false;
    sceneGraph->adoptParsedScene(*parser, initialize);
    return true;
}

bool ClearAndLoadSceneFromBuffer(SceneGraph* sceneGraph, const void* data, std::size_t size, bool initialize,
                                 ParserCallback callback, void* callbackData)
{
    if (!sceneGraph)
        return false;
    sceneGraph->clear();
    return LoadSceneFromBuffer(sceneGraph, data, size, initialize, callback, callbackData);
}

}  // namespace CyberX3D
