// Face adjacency and point representatives of triangle lists (three indices per face).
//
// Adjacency holds three entries per face: the face across edge k (from corner k to corner k+1), or
// 0xFFFFFFFF. A point representative maps every vertex to the lowest-numbered vertex at the same
// point, so that split vertices (same position, different normal or texture) still join faces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx8 {

constexpr uint32_t kNoFace = 0xFFFFFFFFu;

// Vertices whose positions differ by at most epsilon in every coordinate share a representative.
std::vector<uint32_t> PointRepsFromPositions(const uint8_t* vertices, size_t count, size_t stride, float epsilon);

// Pairs up faces sharing an edge between the same points; edges running in opposite directions
// are paired first, then the rest. pointReps may be null (each vertex stands for itself).
void AdjacencyFromPointReps(const uint32_t* indices, size_t faces, const uint32_t* pointReps, uint32_t* adjacency);

// Joins the corners that adjacency says meet; entries naming faces out of range are ignored.
void PointRepsFromAdjacency(const uint32_t* indices, size_t faces, size_t vertices, const uint32_t* adjacency,
                            uint32_t* pointReps);

}  // namespace d3dx8
