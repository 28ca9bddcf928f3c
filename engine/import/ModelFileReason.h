// Why a DirectX or 3D Studio file did not load, or a file that the model-file entry knows but does
// not read, as a code with the names and numbers it concerns, so that a program can say it in its
// own language. The codes follow the VRML parser's reasons
// (CyberX3D::ParseReason, below 100), so that one number names either; every code has an English
// pattern in which %1 ... %4 stand for its arguments in order.
//
// The values are fixed: programs number their own texts of the reasons after them.
#pragma once

#include "engine/import/FormatDetection.h"

#include <string>
#include <vector>

namespace d3dx8 {
struct XFileFailure;
}

enum class ModelFileReason : int {
    None = 0,
    // The DirectX (.x) reader's.
    DirectXFirst = 101,
    DirectXHeader = DirectXFirst,
    DirectXUnknownFloatSize = 102,
    DirectXUnknownEncoding = 103,
    DirectXCompression = 104,
    DirectXStructure = 105,
    DirectXEndsInside = 106,
    DirectXNestedTooDeep = 107,
    DirectXShortData = 108,
    DirectXVertexOutOfRange = 109,
    DirectXNormalOutOfRange = 110,
    DirectXMaterialOutOfRange = 111,
    DirectXMaterialsMissing = 112,
    DirectXFaceTooSmall = 113,
    DirectXNormalsDoNotMatch = 114,
    DirectXTooFewEntries = 115,
    DirectXNoMesh = 116,
    DirectXCutOff = 117,
    DirectXEnd,
    // The 3D Studio reader's.
    StudioFirst = 121,
    StudioCutOff = StudioFirst,
    StudioChunkOverrun = 122,
    StudioChunkPastParent = 123,
    StudioFaceVertex = 124,
    StudioGroupFace = 125,
    StudioNoMesh = 126,
    StudioEnd,
    // The model-file entry's own: a gzip-compressed VRML file, and a file named or begun as one
    // whose stream does not inflate to its end or that holds no VRML 97 text.
    EntryFirst = 131,
    CompressedVrml = EntryFirst,
    GzipDamaged = 132,
    GzipWithoutVrml97 = 133,
    EntryEnd,
};

// A reader's reason with its arguments (UTF-8 words of the file, decimal counts) and the line of a
// text file it was found at (0 for none).
struct ModelFileFailure {
    ModelFileReason reason = ModelFileReason::None;
    std::vector<std::string> arguments;
    int line = 0;
};

// The English pattern of a reason; empty for None and for values outside the catalogue.
const char* ModelFileReasonPattern(ModelFileReason reason);
// The English text: the pattern with the arguments put in.
std::string FormatModelFileReason(const ModelFileFailure& failure);
// The format a code (a ModelFileReason value, or any other number) belongs to; None for codes
// that are not this catalogue's.
ModelFileFormat ModelFileReasonFormat(int code);
// Whether the reason says that the file holds nothing to draw (no mesh), rather than damage.
bool ModelFileReasonSaysNothingToDraw(int code);
// The DirectX reader's word on a file it refused.
ModelFileFailure DirectXFileFailure(const d3dx8::XFileFailure& failure);
