#pragma once

#include "modulation/StepSequencer.h"
#include "modulation/StepSequencerInfo.h"

#include <utility>

namespace Vorq
{

// One step-sequencer record: what the page and the saved state see, then what runs.
struct StepSequencerModulator
{
    StepSequencerInfo info;
    StepSequencer engine;

    // A step sequencer as the page adds it (free-running) under the given id.
    static StepSequencerModulator makeDefault (int id)
    {
        StepSequencerModulator modulator;
        modulator.info.id = id;
        modulator.engine.setSettings (modulator.info);
        return modulator;
    }

    // A record whose engine runs the info part's settings, clamped (used by the state restore).
    static StepSequencerModulator fromInfo (StepSequencerInfo info)
    {
        StepSequencerModulator modulator;
        modulator.info = std::move (info);
        modulator.engine.setSettings (modulator.info);
        return modulator;
    }
};

} // namespace Vorq
