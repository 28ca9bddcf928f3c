// A large VRML file made on the spot, for tests of what loading one costs.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

// Writes a VRML file of at least `bytes` bytes: shapes of a hundred points and a hundred faces
// each, then `ending` (a last node, or text the parser refuses).
inline void WriteLargeVrmlFile(const std::string& path, uint64_t bytes, const std::string& ending)
{
    std::string shape = "Shape { geometry IndexedFaceSet { coord Coordinate { point [";
    for (int i = 0; i < 100; ++i)
        shape.append(" ").append(std::to_string(i)).append(" ").append(std::to_string(i % 7)).append(".5 ")
            .append(std::to_string(i % 3)).append(",");
    shape.append(" ] } coordIndex [");
    for (int i = 0; i < 100; ++i)
        shape.append(" ").append(std::to_string(i)).append(" ").append(std::to_string((i + 1) % 100)).append(" ")
            .append(std::to_string((i + 2) % 100)).append(" -1");
    shape.append(" ] } }\n");
    std::ofstream out(path, std::ios::binary);
    out << "#VRML V2.0 utf8\n";
    for (uint64_t written = 0; written < bytes; written += shape.size())
        out << shape;
    out << ending;
}

}  // namespace testsupport
