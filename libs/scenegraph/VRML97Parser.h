// Loads a VRML 97 file into nodes, routes and PROTO declarations that a SceneGraph then adopts.
#pragma once

#include "libs/scenegraph/Parser.h"
#include "libs/scenegraph/ParserResult.h"

#include <cstddef>

namespace CyberX3D {

class VRML97Parser {
public:
    VRML97Parser();
    ~VRML97Parser();
    VRML97Parser(const VRML97Parser&) = delete;
    VRML97Parser& operator=(const VRML97Parser&) = delete;

    // Parses a file named by a path as the system writes paths (code page 1252, '\' or '/'),
    // opened in text mode. Replaces what an earlier load produced.
    bool load(const char* fileName, ParserCallback callback = nullptr, void* callbackData = nullptr);
    // Parses bytes in memory by way of a temporary file (see SceneLoadFromBuffer.h).
    bool LoadFromBuffer(const void* data, std::size_t size, ParserCallback callback, void* callbackData);

    // Where failures are reported; null returns to the parser's own result.
    void setParserResult(ParserResult* result) { mResult = result ? result : &mOwnResult; }
    ParserResult& getParserResult() { return *mResult; }

    void setLimits(const ParserLimits& limits) { mLimits = limits; }

    // What the last successful load produced; a scene graph takes it over.
    ParsedScene& getParsedScene() { return mScene; }

    // Files bigger than this are refused rather than read into memory: at once by their size, or
    // when a file that grows while it is read passes it (FileTooLarge with the name and the size).
    static constexpr std::size_t kMaxFileSize = std::size_t(1) << 30;

private:
    ParserResult mOwnResult;
    ParserResult* mResult = &mOwnResult;
    ParserLimits mLimits;
    ParsedScene mScene;
};

}  // namespace CyberX3D
