// Impostor billboards: large batches of small objects are drawn as textured quads that show a
// picture of the object (from its impostor atlas) taken from about the current direction.
#pragma once

#include "d3d8/D3D8.h"

class Object_;
class View_;

// Sets the impostor states and creates, fills and binds the billboard vertex buffer into *buffer;
// the caller keeps the buffer until RestoreDefaultRenderStates.
void SetupImpostorStates(IDirect3DDevice8* device, IDirect3DVertexBuffer8** buffer);
// Draws the object's impostor; false (nothing drawn) when the object has no impostor texture.
bool DrawImpostor(Object_* object, IDirect3DDevice8* device, View_* view);
// Releases the billboard buffer, nulls the holder and puts back the states the impostors changed.
void RestoreDefaultRenderStates(IDirect3DDevice8* device, IDirect3DVertexBuffer8** buffer);
