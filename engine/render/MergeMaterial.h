// Merging a material into a material slot (a part's material or an object's override) by the
// source's replacement rules, attribute by attribute.
#pragma once

class Material_;

// An empty slot takes the source; a source without rules replaces the slot's material; otherwise
// the slot's material takes from the source what the source's rules say. The slot holds a counted
// reference.
void MergeMaterial(Material_** slot, Material_* source);
