// Why the .x reader refused a file, for a caller that tells the user: what is wrong, the template
// names and numbers it concerns, and the line of a text file it was found at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3dx8 {

enum class XFileProblem {
    None,
    Header,              // too short for the 16-byte header
    UnknownFloatSize,    // arguments: the header's float size
    UnknownEncoding,     // arguments: the header's encoding
    Compression,         // compressed data that does not expand
    Structure,           // tokens that do not form templates and data objects
    EndsInside,          // arguments: the template or data object the file ends in
    NestedTooDeep,       // arguments: the deepest nesting read
    ShortData,           // arguments: the template whose values are missing or of the wrong kind
    VertexOutOfRange,    // arguments: the template, the vertex index, the mesh's vertex count
    NormalOutOfRange,    // arguments: the normal index, the normal count
    MaterialOutOfRange,  // arguments: the material index, the list's material count
    MaterialsMissing,    // arguments: the materials the list names, those it holds
    FaceTooSmall,        // a face with fewer than three corners
    NormalsDoNotMatch,   // the normals' faces are not the mesh's faces
    TooFewEntries,       // arguments: the template, its entries, the mesh's vertex count
    NoMesh,              // no mesh with faces
    CutOff,              // the file ends where no template or data object is open: inside the first
                         // token of the next, or inside compressed data
};

struct XFileFailure {
    XFileProblem problem = XFileProblem::None;
    std::vector<std::string> arguments;
    std::string message;  // the same in English
    int line = 0;         // 1-based line of a text file; 0 for a binary file or where none applies
};

// The line (1-based) of a text file at `offset` into its body (the bytes after the 16-byte header,
// which is line 1 up to its end).
int XFileLineAt(const uint8_t* body, size_t size, size_t offset);

}  // namespace d3dx8
