// Swapping the picture of a material that shows one (a stage wing's): the texture goes into the
// base texture slot and the diffuse colour follows, as a material made with that texture has it.
#pragma once

class Material_;
class Texture_;

// Null takes the texture away. The material keeps its own colour under a texture only when it
// is tinted; otherwise the texture is drawn white-lit with the material's alpha.
void MaterialReplaceTexture(Material_* material, Texture_* texture);
