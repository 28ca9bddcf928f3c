#pragma once

// Why the last model load on this thread gave no model, where its reader could tell. Kept in a
// unit of its own: it carries string code that test programs' libraries may pull in by itself.

namespace CyberX3D {
struct ParserResult;
}
struct ModelFileFailure;

void ClearModelLoadError();
// The VRML parser's (or importer's) word.
void SetModelLoadError(const CyberX3D::ParserResult& failure);
// The DirectX or 3D Studio reader's word; a failure without a reason leaves none.
void SetModelLoadError(const ModelFileFailure& failure);
// Whether a failure is recorded since the last clear.
bool HasModelLoadError();
// A recorded failure that names the file (too large) names it as the load was asked for it.
void NameModelLoadErrorFile(const char* name);
