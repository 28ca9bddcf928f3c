// The keyframer's nodes other than objects: cameras and spotlights turn towards their targets,
// and only the nodes that place a mesh, or that one hangs below, stay.
#pragma once

#include "engine/import/Scene3DS.h"

#include <vector>

// Gives a camera or spotlight node the rotation track of its line of sight towards its target
// (and its roll about it), keyed at every frame where its place, its target's place or its roll
// has a key, and its rest rotation that track's first turn. A node without keys turns as it is at
// rest; without a target the node stays as it is.
void TurnTowardsTarget(Node3DS& node, const Node3DS& target);

// Turns every camera and spotlight towards its target (the first target node of its name), then
// drops the nodes that are not object nodes and that no object node hangs below.
void Settle3DSNodes(std::vector<Node3DS>& nodes);
