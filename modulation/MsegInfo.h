#pragma once

#include "modulation/ModulationTarget.h"
#include "modulation/MsegPoint.h"

#include <vector>

namespace Vorq
{

// The MSEG's settings and points exactly as given (any order, unclamped): read back and saved.
// A default-constructed info is synced to tempo and transport, the start of a restored MSEG;
// one added by the page comes from makeAdded() with both syncs off.
struct MsegInfo
{
    int id = 0;
    std::vector<MsegPoint> points = makeDefaultMsegPoints();
    float durationMs = 1000.0f;
    int syncedNoteValue = 5;
    bool tempoSync = true;
    bool transportSync = true;
    int loopMode = static_cast<int> (MsegLoopMode::loop);
    bool enabled = true;
    std::vector<ModulationTarget> targets;

    static MsegInfo makeAdded (int id)
    {
        MsegInfo info;
        info.id = id;
        info.tempoSync = false;
        info.transportSync = false;
        return info;
    }
};

} // namespace Vorq
