/*
 * Keeps one English pattern for each model-file reason and makes a failure's text by filling its
 * pattern with the failure's arguments. A DirectX reader's failure first passes through
 * DirectXFileFailure, which maps the reader's problem to a code of this catalogue and carries its
 * arguments and line along. The numeric ranges of the codes tell which file format a bare number
 * belongs to. A compile-time check ties the pattern table to those ranges, so a new reason without
 * a pattern stops the build.
 */
#include "engine/import/ModelFileReason.h"

#include "d3dx8/XFileFailure.h"
#include "libs/scenegraph/ParseReason.h"

namespace {

struct Entry {
    ModelFileReason reason;
    // Points to a string literal, so ModelFileReasonPattern can hand it out without any limit on
    // its lifetime.
    const char* pattern;
};

// Rows are found by their code, so their order is free. The placeholders are not: they must match
// the order in which the reader fills the arguments. For StudioGroupFace, %1 is the group, %2 the
// mesh, %3 the face and %4 the number of faces.
constexpr Entry kPatterns[] = {
    {ModelFileReason::DirectXHeader, "the file is too short for a DirectX header"},
    {ModelFileReason::DirectXUnknownFloatSize, "the header names an unknown float size '%1'"},
    {ModelFileReason::DirectXUnknownEncoding, "the header names an unknown encoding '%1'"},
    {ModelFileReason::DirectXCompression, "the compressed data does not expand"},
    {ModelFileReason::DirectXStructure, "the file's structure is broken"},
    {ModelFileReason::DirectXEndsInside, "the file ends inside '%1'"},
    {ModelFileReason::DirectXNestedTooDeep, "data objects nested deeper than %1 levels"},
    {ModelFileReason::DirectXShortData, "'%1' is incomplete"},
    {ModelFileReason::DirectXVertexOutOfRange, "'%1' refers to vertex %2 of a mesh with %3 vertices"},
    {ModelFileReason::DirectXNormalOutOfRange, "'MeshNormals' refers to normal %1 of %2"},
    {ModelFileReason::DirectXMaterialOutOfRange, "'MeshMaterialList' refers to material %1 of %2"},
    {ModelFileReason::DirectXMaterialsMissing, "'MeshMaterialList' names %1 materials but holds %2"},
    {ModelFileReason::DirectXFaceTooSmall, "a face has fewer than three corners"},
    {ModelFileReason::DirectXNormalsDoNotMatch, "the faces of 'MeshNormals' do not match the mesh's faces"},
    {ModelFileReason::DirectXTooFewEntries, "'%1' has %2 entries for %3 vertices"},
    {ModelFileReason::DirectXNoMesh, "the file holds no mesh with faces"},
    {ModelFileReason::DirectXCutOff, "the file is cut off"},
    {ModelFileReason::StudioCutOff, "the file is cut off: it declares %1 bytes but holds %2"},
    {ModelFileReason::StudioChunkOverrun, "the contents of chunk 0x%1 run past its end"},
    {ModelFileReason::StudioChunkPastParent, "chunk 0x%1 runs past the chunk that holds it"},
    {ModelFileReason::StudioFaceVertex, "a face of mesh '%1' refers to vertex %2 of %3"},
    {ModelFileReason::StudioGroupFace, "material group '%1' of mesh '%2' refers to face %3 of %4"},
    {ModelFileReason::StudioNoMesh, "the file holds no mesh with faces"},
    {ModelFileReason::CompressedVrml, "the file is gzip-compressed VRML, which is not read"},
    {ModelFileReason::GzipDamaged, "the file is compressed with gzip, but its stream is damaged or cut off"},
    {ModelFileReason::GzipWithoutVrml97, "the file is compressed with gzip, but holds no VRML 97 text"},
};

// The ranges are half open: DirectXEnd is 118, so 117 belongs to DirectX while 118 to 120 belong
// to no format. Studio codes run from 121 to 126 and the entry's own from 131 to 133.
constexpr ModelFileFormat FormatOfCode(int code)
{
    if (code >= static_cast<int>(ModelFileReason::DirectXFirst) && code < static_cast<int>(ModelFileReason::DirectXEnd))
        return ModelFileFormat::DirectX;
    if (code >= static_cast<int>(ModelFileReason::StudioFirst) && code < static_cast<int>(ModelFileReason::StudioEnd))
        return ModelFileFormat::Studio3DS;
    // The entry's own reasons concern VRML files and gzip streams expected to hold VRML, so they
    // count as VRML.
    if (code >= static_cast<int>(ModelFileReason::EntryFirst) && code < static_cast<int>(ModelFileReason::EntryEnd))
        return ModelFileFormat::VRML;
    return ModelFileFormat::None;
}

// Runs at compile time and walks every number below EntryEnd, gaps included, counting the rows
// that carry it.
constexpr bool EveryCodeOnce()
{
    int count = 0;
    for (int code = 1; code < static_cast<int>(ModelFileReason::EntryEnd); ++code) {
        const bool listed = FormatOfCode(code) != ModelFileFormat::None;
        int found = 0;
        for (const Entry& entry : kPatterns)
            found += static_cast<int>(entry.reason) == code;
        // A code inside a range needs exactly one row and a code in a gap none, so a missing row,
        // a doubled row and a row for 119 all fail here.
        if (found != (listed ? 1 : 0))
            return false;
        count += found;
    }
    // Catches rows the loop never visits, such as one for None or for a code from EntryEnd
    // upwards: the table would then have 27 rows, but only 26 would have been counted.
    return count == static_cast<int>(sizeof kPatterns / sizeof kPatterns[0]);
}
static_assert(EveryCodeOnce(), "one pattern per reason");

}  // namespace

const char* ModelFileReasonPattern(ModelFileReason reason)
{
    for (const Entry& entry : kPatterns)
        if (entry.reason == reason)
            return entry.pattern;
    // The fallback is an empty string, not null, so FormatModelFileReason can pass the answer on
    // unchecked.
    return "";
}

std::string FormatModelFileReason(const ModelFileFailure& failure)
{
    return CyberX3D::FormatReasonPattern(ModelFileReasonPattern(failure.reason), failure.arguments);
}

// Takes a plain int because the number may also be one of the VRML parser's reasons; those lie
// below 100 and answer None here.
ModelFileFormat ModelFileReasonFormat(int code)
{
    return FormatOfCode(code);
}

bool ModelFileReasonSaysNothingToDraw(int code)
{
    return code == static_cast<int>(ModelFileReason::DirectXNoMesh) ||
           code == static_cast<int>(ModelFileReason::StudioNoMesh);
}

// Maps by name, so reordering XFileProblem does not shift the catalogue's fixed numbers. A problem
// without a case here would keep the default reason None, and SetModelLoadError would then record
// no failure at all; a new problem therefore needs a case as well as a pattern.
ModelFileFailure DirectXFileFailure(const d3dx8::XFileFailure& failure)
{
    using d3dx8::XFileProblem;
    ModelFileFailure said;
    said.arguments = failure.arguments;
    said.line = failure.line;
    switch (failure.problem) {
    case XFileProblem::None: said.reason = ModelFileReason::None; break;
    case XFileProblem::Header: said.reason = ModelFileReason::DirectXHeader; break;
    case XFileProblem::UnknownFloatSize: said.reason = ModelFileReason::DirectXUnknownFloatSize; break;
    case XFileProblem::UnknownEncoding: said.reason = ModelFileReason::DirectXUnknownEncoding; break;
    case XFileProblem::Compression: said.reason = ModelFileReason::DirectXCompression; break;
    case XFileProblem::Structure: said.reason = ModelFileReason::DirectXStructure; break;
    case XFileProblem::EndsInside: said.reason = ModelFileReason::DirectXEndsInside; break;
    case XFileProblem::NestedTooDeep: said.reason = ModelFileReason::DirectXNestedTooDeep; break;
    case XFileProblem::ShortData: said.reason = ModelFileReason::DirectXShortData; break;
    case XFileProblem::VertexOutOfRange: said.reason = ModelFileReason::DirectXVertexOutOfRange; break;
    case XFileProblem::NormalOutOfRange: said.reason = ModelFileReason::DirectXNormalOutOfRange; break;
    case XFileProblem::MaterialOutOfRange: said.reason = ModelFileReason::DirectXMaterialOutOfRange; break;
    case XFileProblem::MaterialsMissing: said.reason = ModelFileReason::DirectXMaterialsMissing; break;
    case XFileProblem::FaceTooSmall: said.reason = ModelFileReason::DirectXFaceTooSmall; break;
    case XFileProblem::NormalsDoNotMatch: said.reason = ModelFileReason::DirectXNormalsDoNotMatch; break;
    case XFileProblem::TooFewEntries: said.reason = ModelFileReason::DirectXTooFewEntries; break;
    case XFileProblem::NoMesh: said.reason = ModelFileReason::DirectXNoMesh; break;
    case XFileProblem::CutOff: said.reason = ModelFileReason::DirectXCutOff; break;
    }
    return said;
}
