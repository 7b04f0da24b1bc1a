#pragma once

#include "modulation/Lfo.h"
#include "modulation/LfoInfo.h"

#include <utility>

namespace Vorq
{

// One LFO record: what the page and the saved state see, then what runs.
struct LfoModulator
{
    LfoInfo info;
    Lfo engine;

    // An LFO as the page adds it: default settings under the given id.
    static LfoModulator makeDefault (int id)
    {
        LfoModulator modulator;
        modulator.info.id = id;
        modulator.engine.setSettings (modulator.info);
        return modulator;
    }

    // A record whose engine runs the info part's settings, clamped (used by the state restore).
    static LfoModulator fromInfo (LfoInfo info)
    {
        LfoModulator modulator;
        modulator.info = std::move (info);
        modulator.engine.setSettings (modulator.info);
        return modulator;
    }
};

} // namespace Vorq
