// The colour-ID visibility query: which parts of which objects are seen from a point. The model
// drawing records translucent parts as seen and draws opaque ones with the query's ID material.
#pragma once

#include <cstdint>

class Material_;
class Object_;

class VisibilityQuery {
public:
    // Marks part `part` of the object as drawn (drawn = true) or seen.
    void MarkPartVisible(bool drawn, Object_* object, uint32_t part);
    // The material that draws the part in its ID colour (not counted); `material` is the part's own.
    Material_* GetIdMaterial(Object_* object, uint32_t part, Material_* material);
};
