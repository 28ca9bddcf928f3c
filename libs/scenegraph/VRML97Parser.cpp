#include "libs/scenegraph/VRML97Parser.h"

#include <string>

#include "win32/kernel/CRuntimeFiles.h"

namespace CyberX3D {

VRML97Parser::VRML97Parser() = default;
VRML97Parser::~VRML97Parser() = default;

bool VRML97Parser::load(const char* fileName, ParserCallback callback, void* callbackData)
{
    mScene.clear();
    mResult->clear();
    if (!fileName) {
        mResult->errorReason = "no file name";
        return false;
    }
    FILE* file = fopen(fileName, "rt");
    if (!file) {
        mResult->errorReason = std::string("cannot open file '") + fileName + "'";
        return false;
    }
    std::string text;
    char chunk[65536];
    bool readError = false;
    while (true) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0) {
            readError = std::ferror(file) != 0;
            break;
        }
        if (text.size() + got > kMaxFileSize) {
            std::fclose(file);
            mResult->errorReason = std::string("file '") + fileName + "' is larger than 1 GiB";
            return false;
        }
        text.append(chunk, got);
    }
    std::fclose(file);
    if (readError) {
        mResult->errorReason = std::string("cannot read file '") + fileName + "'";
        return false;
    }
    Parser parser(mLimits);
    return parser.parse(text, mScene, *mResult, callback, callbackData);
}

}  // namespace CyberX3D
