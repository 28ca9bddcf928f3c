// The model-file entry's look at a model file before the model loader reads it. A unit of its own:
// the engine state installs it on the model loader, and programs that link the engine's core
// without its readers pull in no more than the failure it records.
#include "engine/core/BuiltinFileLoader.h"
#include "engine/import/ModelLoadError.h"
#include "libs/scenegraph/ParserResult.h"
#include "libs/scenegraph/VRML97Parser.h"
#include "win32/kernel/Types.h"

#include <cstring>
#include <string>

int CheckModelFileBeforeRead(const char* path, const uint8_t* head, size_t headSize, uint64_t size)
{
    // The VRML parser reads no more than its limit: a larger file is refused before a byte of it
    // is copied, rather than after it has been read, written out again and read back.
    const bool vrml = head && headSize >= 5 && std::memcmp(head, "#VRML", 5) == 0;
    if (vrml && size > CyberX3D::VRML97Parser::kMaxFileSize) {
        CyberX3D::ParserResult failure;
        failure.setReason(CyberX3D::ParseReason::FileTooLarge, {path ? path : "", std::to_string(size)});
        SetModelLoadError(failure);
        return E_FAIL;
    }
    return 0;
}
