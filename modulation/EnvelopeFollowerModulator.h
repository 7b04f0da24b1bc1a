#pragma once

#include "modulation/EnvelopeFollower.h"
#include "modulation/EnvelopeFollowerInfo.h"

#include <utility>

namespace Vorq
{

// One follower record: what the page and the saved state see, then what runs. Move-only.
struct EnvelopeFollowerModulator
{
    EnvelopeFollowerInfo info;
    EnvelopeFollower engine;

    // A record whose engine runs the info part's settings, clamped, prepared at once for this
    // rate and block size (used by adding, with default settings, and by the state restore).
    static EnvelopeFollowerModulator fromInfo (EnvelopeFollowerInfo info, double sampleRate, int blockSize)
    {
        EnvelopeFollowerModulator modulator;
        modulator.info = std::move (info);
        modulator.engine.setSettings (modulator.info);
        modulator.engine.prepare (sampleRate, blockSize);
        return modulator;
    }

    static EnvelopeFollowerModulator makeDefault (int id, double sampleRate, int blockSize)
    {
        EnvelopeFollowerInfo info;
        info.id = id;
        return fromInfo (std::move (info), sampleRate, blockSize);
    }
};

} // namespace Vorq
