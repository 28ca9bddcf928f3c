// Outlines of the line-drawing render modes: the model drawing fills an index buffer with a part's
// outline entries and binds it; this draws them at the faces' own depth through the stencil.
#pragma once

class TLXMesh_;
struct ModelPart;

void DrawOutlineSegments(TLXMesh_* mesh, const ModelPart& part);
