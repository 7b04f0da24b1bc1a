#pragma once

#include "modulation/ModulationTarget.h"

#include <vector>

namespace Vorq
{

enum class EnvelopeDetectionMode : int
{
    peak = 0, // any other value detects RMS
    rms = 1
};

enum class EnvelopeAudioSource : int
{
    mainInput = 0, // any value but 1 listens to the main input
    sideChain = 1
};

enum class EnvelopeFilterType : int
{
    highPass = 0, // any other value is low-pass
    lowPass = 1
};

// The follower's settings exactly as given: read back and saved.
struct EnvelopeFollowerInfo
{
    int id = 0;
    float attackMs = 10.0f;
    float releaseMs = 100.0f;
    float sensitivity = 1.0f;
    int detectionMode = static_cast<int> (EnvelopeDetectionMode::peak);
    int audioSource = static_cast<int> (EnvelopeAudioSource::mainInput);
    bool filterEnabled = false;
    int filterType = static_cast<int> (EnvelopeFilterType::highPass);
    float filterFrequency = 100.0f;
    bool enabled = true;
    std::vector<ModulationTarget> targets;
};

} // namespace Vorq
