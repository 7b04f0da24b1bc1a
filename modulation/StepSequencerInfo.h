#pragma once

#include "modulation/ModulationTarget.h"

#include <array>
#include <vector>

namespace Vorq
{

inline constexpr int maximumStepCount = 32;

using StepValues = std::array<float, maximumStepCount>;

inline StepValues makeDefaultStepValues() noexcept
{
    StepValues values {};
    values.fill (0.5f);
    return values;
}

// The step sequencer's settings exactly as given: read back and saved. All 32 step values are
// kept whatever the step count.
struct StepSequencerInfo
{
    int id = 0;
    int stepCount = 16;
    StepValues stepValues = makeDefaultStepValues();
    float glide = 0.2f;
    int syncedNoteValue = 1;
    bool transportSync = false;
    bool enabled = true;
    std::vector<ModulationTarget> targets;
};

} // namespace Vorq
