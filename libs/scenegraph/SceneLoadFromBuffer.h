// Loading a scene graph from bytes in memory, and the head test of a buffer or file.
//
// The bytes go through a temporary file that the library's file load then parses; the file is
// deleted again whether the parse succeeds, fails or throws. More bytes than the file load reads
// (VRML97Parser::kMaxFileSize) are refused before any is written, with the reason FileTooLarge,
// whose file name is left empty for the bytes' owner to give and whose size is the bytes'.
#pragma once

#include "libs/scenegraph/Parser.h"

#include <cstddef>

namespace CyberX3D {

class SceneGraph;

// The formats that GetBufferFormat tells apart; only VRML is loaded.
constexpr int kBufferFormatUnknown = 0;
constexpr int kBufferFormatVRML = 1;  // "#VRML"
constexpr int kBufferFormatXML = 2;   // "<?xml"
constexpr int kBufferFormatGIF = 4;   // "GIF"
constexpr int kBufferFormatPNG = 7;   // "PNG" from the second byte

// The format of a buffer by its first bytes; kBufferFormatUnknown for null or fewer than 5 bytes.
int GetBufferFormat(const void* data, std::size_t size);
// The format of a file by its first 5 bytes; kBufferFormatUnknown when it cannot be opened or is
// shorter.
int GetFileHeadFormat(const char* path);

// Loads the scene graph from the bytes, after the nodes it already holds: the head must be
// "#VRML"; with `initialize` the nodes are initialised; then the first Background, Fog,
// NavigationInfo and Viewpoint are bound. The scene graph's parse result tells how it went.
bool LoadSceneFromBuffer(SceneGraph* sceneGraph, const void* data, std::size_t size, bool initialize,
                         ParserCallback callback, void* callbackData);
// The same after clearing the scene graph.
bool ClearAndLoadSceneFromBuffer(SceneGraph* sceneGraph, const void* data, std::size_t size, bool initialize,
                                 ParserCallback callback, void* callbackData);

}  // namespace CyberX3D
