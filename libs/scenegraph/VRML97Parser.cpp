/*
 * Reads a whole VRML file into memory within a size limit and hands the text to a Parser, which
 * fills the scene and the result.
 */
#include "libs/scenegraph/VRML97Parser.h"

#include <string>

#include "win32/kernel/CRuntimeFiles.h"

namespace CyberX3D {

VRML97Parser::VRML97Parser() = default;
VRML97Parser::~VRML97Parser() = default;

bool VRML97Parser::load(const char* fileName, ParserCallback callback, void* callbackData)
{
    // Cleared before the checks, so a load that fails early leaves an empty scene and no reason
    // from an earlier load.
    mScene.clear();
    mResult->clear();
    if (!fileName) {
        mResult->setReason(ParseReason::NoFileName);
        return false;
    }
    FILE* file = fopen(fileName, "rt");
    if (!file) {
        mResult->setReason(ParseReason::CannotOpenFile, {fileName});
        return false;
    }
    // A file over the limit is refused at once, before any of it is read; one that grows while it
    // is read is refused when it passes the limit.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        // ftell gives -1 on failure; without the test for a positive length the cast would turn
        // that into a huge size.
        if (length > 0 && static_cast<unsigned long>(length) > kMaxFileSize) {
            std::fclose(file);
            mResult->setReason(ParseReason::FileTooLarge, {fileName, std::to_string(length)});
            return false;
        }
    }
    // Returns to the start after the seek to the end, and also clears the stream's error flag,
    // which is read after the loop.
    std::rewind(file);
    std::string text;
    char chunk[65536];
    bool readError = false;
    while (true) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0) {
            // A count of 0 means either end of file or an error; ferror tells them apart and must
            // be asked before fclose.
            readError = std::ferror(file) != 0;
            break;
        }
        if (text.size() + got > kMaxFileSize) {
            std::fclose(file);
            mResult->setReason(ParseReason::FileTooLarge, {fileName, std::to_string(text.size() + got)});
            return false;
        }
        text.append(chunk, got);
    }
    std::fclose(file);
    if (readError) {
        mResult->setReason(ParseReason::CannotReadFile, {fileName});
        return false;
    }
    Parser parser(mLimits);
    return parser.parse(text, mScene, *mResult, callback, callbackData);
}

}  // namespace CyberX3D
