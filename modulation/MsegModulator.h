#pragma once

#include "modulation/Mseg.h"
#include "modulation/MsegInfo.h"

#include <utility>

namespace Vorq
{

// One MSEG record: what the page and the saved state see, then what runs.
struct MsegModulator
{
    MsegInfo info;
    Mseg engine;

    // An MSEG as the page adds it (tempo and transport sync off) under the given id.
    static MsegModulator makeDefault (int id)
    {
        return fromInfo (MsegInfo::makeAdded (id));
    }

    // A record whose engine runs the info part's settings clamped and its points sorted and
    // end-normalised (used by the state restore).
    static MsegModulator fromInfo (MsegInfo info)
    {
        MsegModulator modulator;
        modulator.info = std::move (info);
        modulator.engine.setSettings (modulator.info);
        modulator.engine.setPoints (modulator.info.points);
        return modulator;
    }
};

} // namespace Vorq
