// The sample projects: what each holds is described where it is built.
#pragma once

namespace samples {

struct SampleProject;

// Names of the sample files.
inline constexpr const char* kMainSample = "Musterhaus.qrb";
inline constexpr const char* kSmallSample = "Pavillon.qrb";

// A two-storey house with a roof on a lawn, a terrace with a reflecting pool, and a wind wheel.
void BuildHouse(SampleProject& project);
// A garden pavilion: one object, one viewpoint, no storeys, no light settings, no backdrop.
void BuildPavilion(SampleProject& project);

}  // namespace samples
