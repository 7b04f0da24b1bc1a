#pragma once

#include "modulation/ModulationTarget.h"

#include <vector>

namespace Vorq
{

enum class LfoRateMode : int
{
    hertz = 0,     // rate in Hz
    noteValue = 1, // one cycle per noteValueBeats[syncedNoteValue] quarter notes
    bars = 2       // one cycle per barCount bars of four quarter notes
};

enum class LfoWaveform : int
{
    sine = 0,
    triangle = 1,
    square = 2,
    saw = 3
};

// The LFO's settings exactly as the page or a stored state gave them: read back and saved.
struct LfoInfo
{
    int id = 0;
    float rate = 1.0f;
    int rateMode = static_cast<int> (LfoRateMode::hertz);
    int syncedNoteValue = 3;
    int barCount = 1;
    bool transportSync = true;
    float phaseOffset = 0.0f;
    int waveform = static_cast<int> (LfoWaveform::sine);
    bool enabled = true;
    std::vector<ModulationTarget> targets;
};

} // namespace Vorq
