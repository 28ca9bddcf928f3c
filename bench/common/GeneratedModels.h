// Model files made for the benchmarks: a wavy grid of quads, cut into bands of rows so that every
// object stays below 65,536 vertices, written as a 3D Studio file or as a text DirectX file.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace benchmodels {

// Generates the same wavy sheet in two formats, as 3D Studio bytes through ChunkWriter and as
// DirectX text printed straight to a file. Both take the height from this function with the row
// number of the whole grid, not of the band, so neighbouring bands meet without a gap. Each band
// repeats its border row of vertices and numbers its vertices from 0. Grid3DS only returns the
// bytes, which WriteFile can put on disk, while WriteGridX writes its file itself.
inline float GridHeight(int i, int j) { return 0.05f * std::sin(0.05f * float(i)) * std::cos(0.07f * float(j)); }

// 3D Studio chunks: an id, a 32-bit size that counts the header, then data and child chunks.
class ChunkWriter {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    // Low byte first, whatever the machine's own order: 0x4D4D aside, 0x3D02 becomes 02 3D. U32
    // builds on this in the same order.
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    // Copies the bit pattern through memcpy, as reading a float through an integer pointer is
    // undefined.
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    // The closing zero marks the end, since no length is stored.
    void Text(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        U8(0);
    }
    // Writes the id and a size of 0 to be filled in later, and returns where that size stands.
    // Each result has to be passed to Close.
    size_t Open(uint16_t id)
    {
        U16(id);
        const size_t at = bytes.size();
        U32(0);
        return at;
    }
    // Counts from the size field to the current end, plus 2 for the id before it: four data bytes
    // give 8 + 2 = 10. As the end is taken at the moment of the call, inner chunks must be closed
    // before the outer one.
    void Close(size_t at)
    {
        const uint32_t size = uint32_t(bytes.size() - at + 2);
        for (int k = 0; k < 4; ++k)
            bytes[at + k] = uint8_t(size >> (8 * k));
    }
    std::vector<uint8_t> bytes;
};

// columns x rows quads (two faces each) over x in [0, 2], y in [0, 1], one smoothing group, one
// material of the given colour; `bands` objects of rows / bands rows each.
inline std::vector<uint8_t> Grid3DS(int columns, int rows, int bands, std::array<uint8_t, 3> colour)
{
    ChunkWriter w;
    const size_t main = w.Open(0x4D4D);
    const size_t version = w.Open(0x0002);
    w.U32(3);
    w.Close(version);
    const size_t editor = w.Open(0x3D3D);
    const size_t material = w.Open(0xAFFF);
    const size_t name = w.Open(0xA000);
    w.Text("surface");
    w.Close(name);
    const size_t diffuse = w.Open(0xA020);
    const size_t rgb = w.Open(0x0011);
    w.U8(colour[0]), w.U8(colour[1]), w.U8(colour[2]);
    w.Close(rgb);
    w.Close(diffuse);
    w.Close(material);
    // Whole division, so rows has to be a multiple of bands for the bands to cover the sheet.
    const int rowsPerBand = rows / bands;
    const int faceCount = columns * rowsPerBand * 2;
    for (int band = 0; band < bands; ++band) {
        const int j0 = band * rowsPerBand;
        const size_t object = w.Open(0x4000);
        w.Text("band" + std::to_string(band));
        const size_t mesh = w.Open(0x4100);
        const size_t points = w.Open(0x4110);
        // Point and face counts are 16-bit fields. 255 columns with 127 rows per band fit, with
        // 32,768 points and 64,770 faces.
        w.U16(uint16_t((columns + 1) * (rowsPerBand + 1)));
        // The last row is included, so a band of n rows has n + 1 rows of points.
        for (int j = j0; j <= j0 + rowsPerBand; ++j)
            for (int i = 0; i <= columns; ++i) {
                w.F32(float(i) / float(columns) * 2.0f);
                w.F32(float(j) / float(rows));
                w.F32(GridHeight(i, j));
            }
        w.Close(points);
        const size_t mapping = w.Open(0x4140);
        w.U16(uint16_t((columns + 1) * (rowsPerBand + 1)));
        for (int j = j0; j <= j0 + rowsPerBand; ++j)
            for (int i = 0; i <= columns; ++i) {
                w.F32(float(i) / float(columns));
                w.F32(float(j) / float(rows));
            }
        w.Close(mapping);
        const size_t faces = w.Open(0x4120);
        w.U16(uint16_t(faceCount));
        for (int j = 0; j < rowsPerBand; ++j)
            for (int i = 0; i < columns; ++i) {
                // With 4 columns, j 1 and i 2 give a 7, b 8, c 12 and d 13, hence the faces 7 8 13
                // and 7 13 12.
                const uint16_t a = uint16_t(j * (columns + 1) + i), b = uint16_t(a + 1);
                const uint16_t c = uint16_t(a + columns + 1), d = uint16_t(c + 1);
                w.U16(a), w.U16(b), w.U16(d), w.U16(7);
                w.U16(a), w.U16(d), w.U16(c), w.U16(7);
            }
        // The material and smoothing chunks are children of the face chunk, which is why faces is
        // closed after them.
        const size_t faceMaterial = w.Open(0x4130);
        w.Text("surface");
        w.U16(uint16_t(faceCount));
        for (int f = 0; f < faceCount; ++f)
            w.U16(uint16_t(f));
        w.Close(faceMaterial);
        const size_t smoothing = w.Open(0x4150);
        for (int f = 0; f < faceCount; ++f)
            w.U32(1);
        w.Close(smoothing);
        w.Close(faces);
        w.Close(mesh);
        w.Close(object);
    }
    w.Close(editor);
    w.Close(main);
    return w.bytes;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The same grid as a text DirectX file: one frame with a mesh per band.
inline bool WriteGridX(const std::string& path, int columns, int rows, int bands)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "xof 0303txt 0032\n\nMaterial Grey {\n 0.7;0.7;0.66;1.0;;\n 20.0;\n 0.2;0.2;0.2;;\n "
                    "0.0;0.0;0.0;;\n}\n\nFrame Grid {\n FrameTransformMatrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,"
                    "0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n");
    const int rowsPerBand = rows / bands;
    const int vertices = (columns + 1) * (rowsPerBand + 1);
    const int faces = columns * rowsPerBand * 2;
    for (int band = 0; band < bands; ++band) {
        const int j0 = band * rowsPerBand;
        std::fprintf(f, " Mesh band%d {\n  %d;\n", band, vertices);
        // The last entry of a list ends in a semicolon and the others in a comma, so the final
        // vertex has to be recognised.
        for (int j = j0; j <= j0 + rowsPerBand; ++j)
            for (int i = 0; i <= columns; ++i)
                std::fprintf(f, "  %.6f;%.6f;%.6f;%c\n", float(i) / float(columns) * 2.0f, float(j) / float(rows),
                             GridHeight(i, j), j == j0 + rowsPerBand && i == columns ? ';' : ',');
        std::fprintf(f, "  %d;\n", faces);
        for (int j = 0; j < rowsPerBand; ++j)
            for (int i = 0; i < columns; ++i) {
                const int a = j * (columns + 1) + i, b = a + 1, c = a + columns + 1, d = c + 1;
                // Only the second triangle of the last quad closes the list; the first is always
                // followed by another.
                const bool last = j == rowsPerBand - 1 && i == columns - 1;
                std::fprintf(f, "  3;%d,%d,%d;,\n  3;%d,%d,%d;%c\n", a, b, d, a, d, c, last ? ';' : ',');
            }
        std::fprintf(f, "  MeshMaterialList {\n   1;\n   %d;\n", faces);
        // Every face refers to material 0, the single entry of the list.
        for (int k = 0; k < faces; ++k)
            std::fprintf(f, "   0%c\n", k + 1 == faces ? ';' : ',');
        std::fprintf(f, "   {Grey}\n  }\n  MeshTextureCoords {\n   %d;\n", vertices);
        for (int j = j0; j <= j0 + rowsPerBand; ++j)
            for (int i = 0; i <= columns; ++i)
                std::fprintf(f, "   %.6f;%.6f;%c\n", float(i) / float(columns), float(j) / float(rows),
                             j == j0 + rowsPerBand && i == columns ? ';' : ',');
        std::fprintf(f, "  }\n }\n");
    }
    std::fprintf(f, "}\n");
    // Buffered text may reach the disk only here, so the result of fclose decides whether the file
    // counts as written.
    return std::fclose(f) == 0;
}

}  // namespace benchmodels
