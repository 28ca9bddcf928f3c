// What every object read from outside bytes must give the object builder: triangles that name
// vertices it has, and parts that cover the triangles one after another.
#pragma once

#include "engine/import/ObjectBuilder.h"

inline void CheckObjectGeometry(const RawObject& object)
{
    for (bool noSplit : {false, true}) {
        ObjectGeometry geometry;
        if (!PrepareObjectGeometry(object, noSplit, geometry))
            continue;
        const size_t vertexCount = geometry.vertices.size() / 5;
        for (uint32_t index : geometry.indices) {
            if (index >= vertexCount)
                __builtin_trap();
        }
        uint64_t triangles = 0;
        for (const ObjectPart& part : geometry.parts) {
            if (part.firstTriangle != triangles || part.triangleCount == 0)
                __builtin_trap();
            triangles += part.triangleCount;
        }
        if (triangles * 3 != geometry.indices.size())
            __builtin_trap();
    }
    for (const RawTaggedBlock& block : object.blocks) {
        if (block.tag == kObjectTextureBlockTag) {
            for (const EmbeddedTextureEntry& entry : ParseEmbeddedTextureBlock(block.data, block.size)) {
                if (entry.imageEntry >= 0 && uint64_t(entry.imageOffset) + entry.imageSize > block.size)
                    __builtin_trap();
            }
        }
    }
}
