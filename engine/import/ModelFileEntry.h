// The door through which model files enter the engine: a name is loaded through the loader
// registry, its format recognised from the leading bytes and the bytes handed to the matching
// reader; then the model's levels of detail and alternatives are loaded. Besides, models are made
// from in-memory model blobs, and the tagged data blocks that a model carries are read and added.
#pragma once

#include "engine/render/Model_.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <string>

class Animation_;

// Answered when a recognised 3D Studio or VRML file is switched off by the load options.
constexpr HRESULT MODEL_FORMAT_SWITCHED_OFF = -2;

// Tag of a tagged block that carries an embedded animation instead of being stored.
constexpr uint32_t kEmbeddedAnimationTag = 20;

// The folder the textures and materials of a model file are looked for in: the name up to its last
// backslash, else up to its last forward slash, else the current directory (empty when that needs
// 260 characters or more).
std::string ModelDirectoryOf(const char* name);

// Starts reading the model file ahead on a thread of its own, for a program that knows the file
// it will load before the engine has started: the pictures its materials name (VRML and 3D Studio
// files) are decoded meanwhile, and the load takes them (PreparePicturesAhead). Needs no engine;
// what the next model load did not take is let go when it ends. Where no thread or not enough
// memory is to be had, less or nothing is read ahead, and the load reads for itself.
void PrepareModelFile(const char* name);

extern "C" {
// LoadModelEx with the default options: cached, 3D Studio and VRML allowed, no no-split, levels of
// detail and alternatives loaded.
HRESULT LoadModel(const char* name, Model_** model);
// The model (one reference for the caller) or null. A VRML file that does not parse, or that is
// larger than its parser reads (refused before it is read), answers E_FAIL; one that parses but
// holds no face to draw answers the model constructor's failure; a load for which memory runs out
// answers E_OUTOFMEMORY where the reader does not say otherwise: GetLastModelLoadError tells why
// in each case. A DirectX file its reader refuses answers the reader's code, a 3D Studio file 0
// with a null model (callers test the model as well as the result); GetLastModelLoadError tells
// why for both, and for a file that begins as a 3D Studio file but is cut off (no format
// recognised, E_FAIL). Another recognised file that its reader rejects answers 0 with a null
// model.
HRESULT LoadModelEx(const char* name, BYTE useCache, BYTE allow3DS, BYTE allowVRML, BYTE allowExtraFormat,
                    BYTE noSplit, Model_** model, BYTE skipLevelsOfDetail, BYTE skipAlternatives);
// Why the last LoadModel or LoadModelEx on this thread gave no model, where the file's reader
// could say (the VRML parser's message, the DirectX or 3D Studio reader's, a file too large or
// with nothing to draw, memory that ran out): the text, empty when there is none, and in *line (may be null) the line of the file it
// names, 0 for none. A file named in it is named as the load was asked for it. Valid until the
// next load on this thread.
const char* GetLastModelLoadError(int* line);
// The same failure for a program that says it in its own words: the reason code (the VRML
// parser's, CyberX3D::ParseReason, or the DirectX and 3D Studio readers', ModelFileReason; 0 when
// there is none), its arguments in arguments[0 .. capacity - 1]
// (empty strings past the reason's own; arguments may be null), and in *token (may be null) the
// file's text the reason was found at, empty for none. Valid until the next load on this thread.
int GetLastModelLoadReason(const char** arguments, int capacity, const char** token);
// A model from a model blob (the geometry container) with the animation (may be null). *model
// receives the model whatever the constructor answers; a caller that sees a negative result
// releases it. E_OUTOFMEMORY where memory ran short for it.
HRESULT CreateModelFromBlob(const void* data, uint32_t size, BYTE noSplit, Animation_* animation, Model_** model);
// The model's blocks in insertion order (owned by the model, valid until its list changes).
HRESULT ModelGetTaggedBlocks(Model_* model, ModelTaggedBlock** blocks, uint32_t* count);
// Stores a copy of the block (a block with the same tag is replaced; tags 1, 496 and 497 are never
// stored); a block with tag 20 becomes the model's animation instead.
HRESULT ModelAddTaggedBlock(Model_* model, const ModelTaggedBlock* block);
}
