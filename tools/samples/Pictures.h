// The sample projects' pictures, drawn here from simple patterns and noise: bricks, plaster, roof
// tiles, grass, paving, wood, water and a hill line for the backdrop. While a PictureLoader lives,
// the engine loads them by name like files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Loader_;

namespace samples {

// Names under which the materials and the backdrop ask for the pictures.
inline constexpr const char* kBricks = "Texturen\\Ziegel.png";
inline constexpr const char* kPlaster = "Texturen\\Putz.png";
inline constexpr const char* kRoofTiles = "Texturen\\Dachziegel.png";
inline constexpr const char* kGrass = "Texturen\\Rasen.png";
inline constexpr const char* kPaving = "Texturen\\Pflaster.png";
inline constexpr const char* kWood = "Texturen\\Holz.png";
inline constexpr const char* kWater = "Texturen\\Wasser.png";
inline constexpr const char* kHills = "Texturen\\Huegel.png";

// Every picture as PNG file bytes, by name.
std::map<std::string, std::vector<uint8_t>> DrawPictures();

// Serves the pictures to the engine's texture loading while it lives (the engine must run).
class PictureLoader {
public:
    explicit PictureLoader(std::map<std::string, std::vector<uint8_t>> pictures);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

private:
    std::map<std::string, std::vector<uint8_t>> m_pictures;  // by upper-case name
    Loader_* m_handle = nullptr;
};

}  // namespace samples
