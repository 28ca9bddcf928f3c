#include "engine/import/KeyframerNodes3DS.h"

#include "engine/import/Animation3DS.h"
#include "engine/import/Animation_.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

// The place a track gives at the frame: its key values where it has keys, its rest value where it
// has none.
class TrackAt {
public:
    TrackAt(const Track3DS& track, const float* rest) : m_track(Convert3DSTrack(track, false)), m_rest(rest) {}

    D3DXVECTOR3 Vector(uint32_t frame) const
    {
        float value[4] = {};
        if (m_track)
            m_track->Evaluate(frame / k3DSFramesPerSecond, value);
        else
            std::copy(m_rest, m_rest + 3, value);
        return D3DXVECTOR3(value[0], value[1], value[2]);
    }

    float Scalar(uint32_t frame) const
    {
        if (!m_track)
            return m_rest[0];
        float value[4] = {};
        m_track->Evaluate(frame / k3DSFramesPerSecond, value);
        return value[0];
    }

private:
    std::unique_ptr<AnimationTrack> m_track;
    const float* m_rest;
};

// The turn of a node at `from` that looks at `to`, z up, rolled about the line of sight: its x
// axis points right, its y axis up and its z axis back along the line of sight (row vectors).
D3DXQUATERNION LookAt(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float rollDegrees)
{
    D3DXQUATERNION turn;
    D3DXQuaternionIdentity(&turn);
    D3DXVECTOR3 forward = to - from;
    if (D3DXVec3Length(&forward) <= 1e-6f)
        return turn;
    D3DXVec3Normalize(&forward, &forward);
    D3DXVECTOR3 up(0, 0, 1), right;
    D3DXVec3Cross(&right, &forward, &up);
    if (D3DXVec3Length(&right) <= 1e-4f) {
        // Looking straight up or down: y is up in the picture.
        up = D3DXVECTOR3(0, 1, 0);
        D3DXVec3Cross(&right, &forward, &up);
    }
    D3DXVec3Normalize(&right, &right);
    D3DXVec3Cross(&up, &right, &forward);
    D3DXMATRIX axes;
    D3DXMatrixIdentity(&axes);
    const D3DXVECTOR3 rows[3] = {right, up, -forward};
    for (int row = 0; row < 3; ++row) {
        axes.m[row][0] = rows[row].x;
        axes.m[row][1] = rows[row].y;
        axes.m[row][2] = rows[row].z;
    }
    // The roll runs the other way, like the keyframer's rotation angles.
    D3DXMATRIX roll;
    D3DXMatrixRotationZ(&roll, -rollDegrees * kDegrees);
    const D3DXMATRIX m = roll * axes;
    D3DXQuaternionRotationMatrix(&turn, &m);
    D3DXQuaternionNormalize(&turn, &turn);
    return turn;
}

// A keyframer rotation value (angle, axis; the angle runs the other way) for a turn.
void StoreTurn(const D3DXQUATERNION& turn, float value[4])
{
    D3DXVECTOR3 axis;
    float angle = 0.0f;
    D3DXQuaternionToAxisAngle(&turn, &axis, &angle);
    if (D3DXVec3Length(&axis) <= 1e-7f) {
        axis = D3DXVECTOR3(0, 0, 1);
        angle = 0.0f;
    }
    D3DXVec3Normalize(&axis, &axis);
    value[0] = -angle;
    value[1] = axis.x;
    value[2] = axis.y;
    value[3] = axis.z;
}

}  // namespace

void TurnTowardsTarget(Node3DS& node, const Node3DS& target)
{
    std::vector<uint32_t> frames;
    const Track3DS* const tracks[] = {&node.position, &target.position, &node.roll};
    for (const Track3DS* track : tracks) {
        for (const Key3DS& key : track->keys)
            frames.push_back(key.frame);
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    if (frames.empty())
        frames.push_back(0);

    const TrackAt place(node.position, node.restPosition), aim(target.position, target.restPosition),
        roll(node.roll, &node.restRoll);
    // The keyframer's rotation keys each turn further from the one before.
    Track3DS rotation;
    rotation.flags = node.position.flags;
    rotation.keys.resize(frames.size());
    D3DXQUATERNION previous;
    D3DXQuaternionIdentity(&previous);
    for (size_t k = 0; k < frames.size(); ++k) {
        const D3DXQUATERNION turn = LookAt(place.Vector(frames[k]), aim.Vector(frames[k]), roll.Scalar(frames[k]));
        D3DXQUATERNION back, step;
        D3DXQuaternionConjugate(&back, &previous);
        D3DXQuaternionMultiply(&step, &back, &turn);
        D3DXQuaternionNormalize(&step, &step);
        rotation.keys[k].frame = frames[k];
        StoreTurn(step, rotation.keys[k].value);
        previous = turn;
    }
    std::copy(rotation.keys[0].value, rotation.keys[0].value + 4, node.restRotation);
    node.rotation = std::move(rotation);
}

void Settle3DSNodes(std::vector<Node3DS>& nodes)
{
    for (Node3DS& node : nodes) {
        const bool camera = node.kind == NodeKind3DS::Camera;
        if (!camera && node.kind != NodeKind3DS::Spotlight)
            continue;
        const NodeKind3DS targetKind = camera ? NodeKind3DS::CameraTarget : NodeKind3DS::SpotTarget;
        const auto target = std::find_if(nodes.begin(), nodes.end(), [&](const Node3DS& candidate) {
            return candidate.kind == targetKind && candidate.name == node.name;
        });
        if (target != nodes.end())
            TurnTowardsTarget(node, *target);
    }

    // The first node of each id, as parents are looked up.
    std::vector<int32_t> byId(0x10000, -1);
    for (size_t i = nodes.size(); i-- > 0;)
        byId[static_cast<uint16_t>(nodes[i].nodeId)] = static_cast<int32_t>(i);
    std::vector<bool> keep(nodes.size(), false);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kind != NodeKind3DS::Object)
            continue;
        keep[i] = true;
        // Up to the first ancestor already kept, whose own ancestors are; parents named in a
        // circle end there too.
        for (int16_t parent = nodes[i].parentId; parent != -1;) {
            const int32_t index = byId[static_cast<uint16_t>(parent)];
            if (index < 0 || keep[static_cast<size_t>(index)])
                break;
            keep[static_cast<size_t>(index)] = true;
            parent = nodes[static_cast<size_t>(index)].parentId;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (keep[i]) {
            if (kept != i)
                nodes[kept] = std::move(nodes[i]);
            ++kept;
        }
    }
    nodes.resize(kept);
}
