/*
 * Evaluates an animation track at any time as a cubic Hermite curve whose tangents come from each
 * key's tension, continuity and bias. Prepare must run once the keys are in place: it copies the
 * stored range to the active one, derives the tangents and caches the values at both ends.
 * SetActiveRange may then switch to a sequence's range and refreshes that cache. Evaluate folds or
 * extends times outside the range by mode, picks a key pair with FindKey and blends it with
 * Interpolate.
 */
#include "engine/import/Animation_.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kSmallU = 0.00001f;
// An end that is not after the start is moved this far behind it.
constexpr float kMinimumRange = 0.00001f;

// Constant and linear are the modes left out: they extend the curve from its end instead of
// folding time.
bool Repeats(uint32_t mode)
{
    return mode == kAnimationCycle || mode == kAnimationLoop || mode == kAnimationPingPong ||
           mode == kAnimationRelativeRepeat;
}

void Copy4(float out[4], const float in[4])
{
    std::memcpy(out, in, 4 * sizeof(float));
}

// The two tangents of a key from the differences to its neighbours and its tension, continuity
// and bias.
void KeyTangents(const AnimationKey& key, const float previous[4], const float next[4], float arrival[4],
                 float departure[4])
{
    // With all three settings 0, both tangents are the mean of the differences: 2 and 4 give 3.
    // Tension 1 makes both zero. Continuity weights the two sides oppositely for arrival and
    // departure, so a non-zero value can put a corner at the key. Bias 1 leaves only the previous
    // difference.
    const float t = 1.0f - key.tension;
    const float c0 = 1.0f - key.continuity, c1 = 1.0f + key.continuity;
    const float b0 = 1.0f + key.bias, b1 = 1.0f - key.bias;
    const float arrivalPrevious = t * c0 * b0 / 2.0f, arrivalNext = t * c1 * b1 / 2.0f;
    const float departurePrevious = t * c1 * b0 / 2.0f, departureNext = t * c0 * b1 / 2.0f;
    for (int k = 0; k < 4; ++k) {
        arrival[k] = arrivalPrevious * previous[k] + arrivalNext * next[k];
        departure[k] = departurePrevious * previous[k] + departureNext * next[k];
    }
}

void Difference(const float a[4], const float b[4], float out[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = a[k] - b[k];
}

}  // namespace

uint32_t AnimationModeFromSource(uint32_t mode)
{
    return mode <= kAnimationRelativeRepeat ? mode : kAnimationConstant;
}

void AnimationTrack::Prepare()
{
    activeStart = storedStart;
    activeEnd = storedEnd;
    activeBefore = storedBefore;
    activeAfter = storedAfter;
    // Tangents come before the boundary values, because those are found by evaluating the curve.
    PrepareTangents();
    ComputeBoundaryValues();
}

void AnimationTrack::PrepareTangents()
{
    const size_t n = keys.size();
    if (n < 2)
        return;
    const float zero[4] = {};
    for (size_t i = 0; i < n; ++i) {
        AnimationKey& key = keys[i];
        // Finished tangents are kept, so a key changed later needs this mark cleared before the
        // next call. The seam tangents below are recomputed each time.
        if (key.tangentsSet == 1)
            continue;
        float previous[4], next[4];
        if (i > 0)
            Difference(key.value, keys[i - 1].value, previous);
        else
            Copy4(previous, zero);
        if (i + 1 < n)
            Difference(keys[i + 1].value, key.value, next);
        else
            Copy4(next, zero);
        KeyTangents(key, previous, next, key.arrival, key.departure);
        key.tangentsSet = 1;
    }
    const AnimationKey& first = keys.front();
    const AnimationKey& last = keys.back();
    float previous[4], next[4];
    // For looping, the last key counts as the first one's predecessor and the first as the last
    // one's successor. Values 0, 4, 1 with default settings give the first key (-1 + 4) / 2 = 1.5
    // and the last (-3 - 1) / 2 = -2.
    Difference(first.value, last.value, previous);
    Difference(keys[1].value, first.value, next);
    KeyTangents(first, previous, next, seamFirstArrival, seamFirstDeparture);
    Difference(last.value, keys[n - 2].value, previous);
    Difference(first.value, last.value, next);
    KeyTangents(last, previous, next, seamLastArrival, seamLastDeparture);
}

// Needs at least one key, in ascending time order. Answers the key at or before t, or key 0 when t
// precedes them all.
uint32_t AnimationTrack::FindKey(float t) const
{
    const uint32_t last = static_cast<uint32_t>(keys.size() - 1);
    if (t < keys[0].time)
        return 0;
    if (t > keys[last].time)
        return last;
    uint32_t low = 0, high = last;
    // Throughout, t lies between the times of low and high. With keys at 0, 1 and 2, t = 1.5 ends
    // on low 1 and high 2 and answers 1; t = 2 answers 2.
    while (low + 1 < high) {
        const uint32_t middle = (low + high) / 2;
        if (t < keys[middle].time)
            high = middle;
        else
            low = middle;
    }
    return t < keys[high].time ? high - 1 : high;
}

void AnimationTrack::Interpolate(uint32_t i, uint32_t j, float t, float period, const float* departure,
                                 const float* arrival, float out[4]) const
{
    const AnimationKey& a = keys[i];
    const AnimationKey& b = keys[j];
    float dt = b.time - a.time;
    // Only the seam from the last key to the first runs backwards in time. Keys at 4 and 0 with
    // period 5 give -4 + 5 = 1.
    if (dt < 0.0f)
        dt += period;
    // Keys at the same time, or a key paired with itself past the end, would divide by zero.
    if (dt == 0.0f) {
        Copy4(out, a.value);
        return;
    }
    const float u = (t - a.time) / dt;
    // Also catches a time before key a, which holds a's value.
    if (u < kSmallU) {
        Copy4(out, a.value);
        return;
    }
    if (u > 1.0f - kSmallU) {
        Copy4(out, b.value);
        return;
    }
    const float u2 = u * u, u3 = u2 * u;
    const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float h10 = u3 - 2.0f * u2 + u;
    const float h01 = -2.0f * u3 + 3.0f * u2;
    const float h11 = u3 - u2;
    for (int k = 0; k < 4; ++k)
        out[k] = h00 * a.value[k] + h10 * departure[k] + h01 * b.value[k] + h11 * arrival[k];
    // Blending components does not keep unit length, which a rotation needs.
    if (kind == kQuaternion) {
        const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
        if (length > 0.0f) {
            for (int k = 0; k < 4; ++k)
                out[k] /= length;
        }
    }
}

void AnimationTrack::Evaluate(float t, float out[4]) const
{
    // Written as a negation so that a NaN in the range also ends here.
    if (keys.size() == 1 || !(activeEnd > activeStart)) {
        Copy4(out, keys[0].value);
        return;
    }
    const uint32_t last = static_cast<uint32_t>(keys.size() - 1);
    const float period = activeEnd - activeStart;
    float local = t;
    float repetitions = 0.0f;
    const bool before = t < activeStart;
    const bool after = t > activeEnd;
    const uint32_t outsideMode = before ? activeBefore : activeAfter;
    if ((before || after) && Repeats(outsideMode)) {
        // Counts the periods to remove. For a range of 0 to 2, t = 5 gives q = 1.5, e = 2 and
        // local 1; t = -1 gives q = -1.5, e = -1 and local 1.
        const float q = (t - activeEnd) / period;
        float e = std::trunc(q);
        if (e <= q)
            e += 1.0f;
        local = t - e * period;
        // Odd repetitions run backwards: over 0 to 2, t = 2.5 folds to 0.5 and is mirrored to 1.5.
        if (outsideMode == kAnimationPingPong && std::fmod(e, 2.0f) != 0.0f)
            local = activeEnd - (local - activeStart);
        if (outsideMode == kAnimationRelativeRepeat)
            repetitions = e;
    }

    // The seam: in loop mode the curve runs from the last key back to the first.
    const uint32_t sideMode = t >= activeStart + period / 2.0f ? activeAfter : activeBefore;
    bool seam = false;
    if (sideMode == kAnimationLoop && (local < keys[1].time || local > keys[last - 1].time)) {
        seam = true;
        // Moved behind the last key so that FindKey answers it. With keys at 1 and 3 and a range
        // of 0 to 4, 0.5 becomes 4.5, three quarters of the way from 3 round to 1.
        if (local < keys[0].time)
            local += period;
    }

    const uint32_t i = FindKey(local);
    if (!seam) {
        const uint32_t j = std::min(i + 1, last);
        // Only modes that do not repeat still have a time outside the range here.
        if (local < activeStart) {
            Copy4(out, startValue);
            if (activeBefore == kAnimationLinear) {
                for (int k = 0; k < 4; ++k)
                    out[k] += (local - activeStart) * keys[i].departure[k];
            }
        } else if (local > activeEnd) {
            Copy4(out, endValue);
            if (activeAfter == kAnimationLinear) {
                for (int k = 0; k < 4; ++k)
                    out[k] += (local - activeEnd) * keys[j].arrival[k];
            }
        } else {
            Interpolate(i, j, local, period, keys[i].departure, keys[j].arrival, out);
        }
    } else {
        const uint32_t j = i == last ? 0 : i + 1;
        // The end keys take their seam tangents on both sides, so the curve passes smoothly
        // through the wrap; inner keys keep their usual ones.
        const float* departure = i == last ? seamLastDeparture : i == 0 ? seamFirstDeparture : keys[i].departure;
        const float* arrival = i == last ? seamFirstArrival : j == last ? seamLastArrival : keys[j].arrival;
        Interpolate(i, j, local, period, departure, arrival, out);
    }
    // Each relative repetition adds the gain of one full pass: from 0 to 10, the second repetition
    // adds 20.
    if (repetitions != 0.0f) {
        for (int k = 0; k < 4; ++k)
            out[k] += repetitions * (endValue[k] - startValue[k]);
    }
}

// Evaluating exactly at the ends never takes the outside branches, so the old boundary values are
// not read while new ones are made.
void AnimationTrack::ComputeBoundaryValues()
{
    float start[4], end[4];
    Evaluate(activeStart, start);
    Evaluate(activeEnd, end);
    Copy4(startValue, start);
    Copy4(endValue, end);
}

void AnimationTrack::SetActiveRange(const AnimationSequence* sequence)
{
    if (sequence) {
        activeStart = sequence->start;
        activeEnd = sequence->end;
        activeBefore = sequence->before;
        activeAfter = sequence->after;
    } else {
        activeStart = storedStart;
        activeEnd = storedEnd;
        activeBefore = storedBefore;
        activeAfter = storedAfter;
    }
    if (!(activeEnd > activeStart))
        activeEnd = activeStart + kMinimumRange;
    // The cached end values belong to the old range and must follow the new one. Tangents depend
    // on the keys alone and stay.
    ComputeBoundaryValues();
}
