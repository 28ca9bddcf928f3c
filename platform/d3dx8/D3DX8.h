// The D3DX 8 subset in one include: maths, buffers, meshes and mesh services, surfaces, textures
// and .x files.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "d3dx8/D3DX8Types.h"
#include "d3dx8/D3DXBuffer.h"
#include "d3dx8/D3DXMesh.h"
#include "d3dx8/MeshUtilities.h"
#include "d3dx8/SurfaceLoader.h"
#include "d3dx8/TextureCreation.h"
#include "d3dx8/XFileReader.h"
