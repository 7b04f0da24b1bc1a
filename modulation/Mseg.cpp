/*
 * Implements a multi-segment envelope over breakpoints whose times run from 0 to 1. The editing
 * calls keep the list sorted by time. setPoints, removePoint and updatePoint also pin the first
 * point to time 0 and the last to time 1. advance moves the shared phase, either from elapsed
 * seconds or from the host's beat position, and steps it by loop mode using the pingPongReverse
 * and oneShotFinished flags. getValueAt then interpolates the segment under that phase, shaped by
 * the curve of the segment's starting point, and stores the result in value.
 */
#include "modulation/Mseg.h"

#include "modulation/ModulationMath.h"
#include "modulation/NoteValues.h"

#include <algorithm>
#include <cmath>

namespace Vorq
{

namespace
{
    // Whole lists are not clamped, but a number that is not finite cannot be sorted or played:
    // NaN takes the neutral value, infinities the nearest end of the normal range.
    float finiteOr (float x, float nanValue, float lowest, float highest) noexcept
    {
        if (std::isnan (x))
            return nanValue;

        // Finite values pass unchanged, even out of range: a value of 3.0 stays 3.0, while -inf
        // time becomes 0.
        if (std::isinf (x))
            return x > 0.0f ? highest : lowest;

        return x;
    }

    MsegPoint withFiniteNumbers (MsegPoint point) noexcept
    {
        point.time = finiteOr (point.time, 0.0f, 0.0f, 1.0f);
        point.value = finiteOr (point.value, 0.0f, 0.0f, 1.0f);
        point.curveTension = finiteOr (point.curveTension, 0.0f, -1.0f, 1.0f);
        return point;
    }

    // Points added or updated one by one are held to their ranges.
    MsegPoint clamped (MsegPoint point) noexcept
    {
        point.time = ModulationMath::clampSetting (point.time, 0.0f, 1.0f, 0.0f);
        point.value = ModulationMath::clampSetting (point.value, 0.0f, 1.0f, 0.0f);
        point.curveTension = ModulationMath::clampSetting (point.curveTension, -1.0f, 1.0f, 0.0f);
        return point;
    }
} // namespace

void Mseg::setSettings (const MsegInfo& info) noexcept
{
    // A default-constructed Settings supplies the duration a NaN setting falls back to.
    const Settings defaults;
    settings.durationMs = ModulationMath::clampSetting (info.durationMs, minimumDurationMs, maximumDurationMs,
                                                        defaults.durationMs);
    settings.syncedNoteValue = clampNoteValueIndex (info.syncedNoteValue);
    settings.tempoSync = info.tempoSync;
    settings.transportSync = info.transportSync;
    settings.loopMode = info.loopMode;
    settings.enabled = info.enabled;

    // Any other mode clears the flag, so returning to one-shot later plays a new run instead of
    // holding the end value.
    if (settings.loopMode != static_cast<int> (MsegLoopMode::oneShot))
        oneShotFinished = false;
}

void Mseg::sortPoints()
{
    // A stable sort keeps points with equal times in their given order, so a vertical jump keeps
    // its direction.
    std::stable_sort (points.begin(), points.end(),
                      [] (const MsegPoint& a, const MsegPoint& b) { return a.time < b.time; });
}

void Mseg::normaliseEndpoints()
{
    if (points.empty())
    {
        points = makeDefaultMsegPoints();
        return;
    }

    // A single point is only moved to 0; it is never made both ends.
    points.front().time = 0.0f;

    // For example, times 0.2, 0.5, 0.9 become 0, 0.5, 1.
    if (points.size() >= 2)
        points.back().time = 1.0f;
}

void Mseg::setPoints (const std::vector<MsegPoint>& newPoints)
{
    if (newPoints.empty())
    {
        points = makeDefaultMsegPoints();
        return;
    }

    // A whole list keeps its finite out-of-range numbers; only NaN and infinities are replaced.
    points.clear();
    points.reserve (newPoints.size());

    for (const auto& point : newPoints)
        points.push_back (withFiniteNumbers (point));

    sortPoints();
    normaliseEndpoints();
}

bool Mseg::addPoint (const MsegPoint& point)
{
    if (points.size() >= maximumAddedPoints)
        return false;

    points.push_back (clamped (point));
    sortPoints();
    return true;
}

bool Mseg::removePoint (int index)
{
    // At least two points always remain. Removing an end lets normaliseEndpoints pin its neighbour
    // to 0 or 1.
    if (points.size() < 3 || index < 0 || static_cast<size_t> (index) >= points.size())
        return false;

    points.erase (points.begin() + index);
    normaliseEndpoints();
    return true;
}

bool Mseg::updatePoint (int index, const MsegPoint& point)
{
    if (index < 0 || static_cast<size_t> (index) >= points.size())
        return false;

    // A point moved past its neighbour is re-sorted and then pinned. For example, moving the first
    // point to 0.4 while the second sits at 0.3 makes the second the new first point, set to time
    // 0.
    points[static_cast<size_t> (index)] = clamped (point);
    sortPoints();
    normaliseEndpoints();
    return true;
}

float Mseg::getCycleSeconds (double bpm) const noexcept
{
    // At 120 BPM a beat lasts 0.5 s, so a division of 4 beats gives 2 s. Unsynced, a duration of
    // 1500 ms gives 1.5 s.
    const auto seconds = settings.tempoSync
                           ? (60.0f / static_cast<float> (ModulationMath::usableTempo (bpm)))
                                 * noteValueBeatsAt (settings.syncedNoteValue)
                           : settings.durationMs / 1000.0f;

    // A non-finite or zero length falls back to 1 s, so advance never divides by zero.
    return std::isfinite (seconds) && seconds > 0.0f ? seconds : 1.0f;
}

int Mseg::findSegment (float x) const noexcept
{
    const auto count = static_cast<int> (points.size());

    if (count < 2)
        return 0;

    for (int i = 0; i < count - 1; ++i)
    {
        const auto& a = points[static_cast<size_t> (i)];
        const auto& b = points[static_cast<size_t> (i + 1)];

        // The test is half-open, so an x equal to an inner point's time picks the segment that
        // starts there.
        if (a.time <= x && x < b.time)
            return i;
    }

    // x = 1, or an x before the first time, lands here, on the last segment.
    return count - 2;
}

float Mseg::shapeSegment (float t, int curveType, float curveTension) noexcept
{
    // Tensions beyond -1 to 1 would give negative exponents (an infinite start) or steeper curves
    // than the editor offers; they shape as the nearest end of the range.
    const auto tension = ModulationMath::clampSetting (curveTension, -1.0f, 1.0f, 0.0f);

    // Each shape maps t = 0 to 0 and t = 1 to 1, except hold. The exponents run from 0 to 4. At
    // tension 0 and t = 0.5, easeIn gives 0.25 and easeOut gives 0.75.
    switch (curveType)
    {
        case static_cast<int> (MsegCurveType::easeIn):
            return std::pow (t, 2.0f + 2.0f * tension);
        case static_cast<int> (MsegCurveType::easeOut):
            return 1.0f - std::pow (1.0f - t, 2.0f - 2.0f * tension);
        case static_cast<int> (MsegCurveType::sCurve):
        {
            const auto k = 4.0f * std::abs (tension) + 2.0f;
            // Dividing by tanh(k) stretches the curve so its ends reach exactly 0 and 1; k runs
            // from 2 to 6.
            return std::tanh ((2.0f * t - 1.0f) * k) * 0.5f / std::tanh (k) + 0.5f;
        }
        case static_cast<int> (MsegCurveType::hold):
            // The value stays at the segment's first point until the next point.
            return 0.0f;
        default:
            return t;
    }
}

float Mseg::getValueAt (float x) const noexcept
{
    if (points.empty())
        return 0.0f;

    if (points.size() == 1)
        return points.front().value;

    // A NaN phase plays as 0.
    x = ModulationMath::clampSetting (x, 0.0f, 1.0f, 0.0f);
    const auto i = static_cast<size_t> (findSegment (x));
    const auto& a = points[i];
    const auto& b = points[i + 1];

    // Double precision keeps spans and differences of extreme (but finite) points finite.
    const auto span = static_cast<double> (b.time) - static_cast<double> (a.time);

    // Two points sharing a time make a jump: the segment holds the first value.
    if (span <= 0.0)
        return a.value;

    // Inner times outside 0 to 1 can leave x before this segment's start; t stays in 0 to 1.
    const auto t = std::clamp ((static_cast<double> (x) - a.time) / span, 0.0, 1.0);
    const auto shaped = static_cast<double> (shapeSegment (static_cast<float> (t), a.curveType, a.curveTension));
    const auto result = a.value + (static_cast<double> (b.value) - a.value) * shaped;

    // The clamp keeps shaping or rounding error within the two points' values.
    return static_cast<float> (std::clamp (result, static_cast<double> (std::min (a.value, b.value)),
                                           static_cast<double> (std::max (a.value, b.value))));
}

void Mseg::advance (float elapsedSeconds, double bpm, double ppqPosition, bool isPlaying) noexcept
{
    if (! settings.enabled)
    {
        // Phase is left as it is, so re-enabling resumes where it stopped.
        value = 0.0f;
        return;
    }

    const auto isOneShot = settings.loopMode == static_cast<int> (MsegLoopMode::oneShot);
    const auto isPingPong = settings.loopMode == static_cast<int> (MsegLoopMode::pingPong);

    if (oneShotFinished && isOneShot)
    {
        value = getValueAt (1.0f);
        return;
    }

    const auto cycleSeconds = getCycleSeconds (bpm);

    // Locked, the phase is derived from the host's position and not accumulated. Tempo-synced, 6
    // beats over a 4-beat division gives 1.5, so phase 0.5. Otherwise, 3 beats at 120 BPM is 1.5
    // s, and over a 1 s cycle that also gives 0.5.
    if (ModulationMath::isLockedToTransport (settings.transportSync, isPlaying, ppqPosition))
    {
        if (settings.tempoSync)
            phase = ModulationMath::wrapToUnit (static_cast<float> (ppqPosition)
                                                / noteValueBeatsAt (settings.syncedNoteValue));
        else
            phase = ModulationMath::wrapToUnit (ppqPosition * 60.0 / ModulationMath::usableTempo (bpm)
                                                / static_cast<double> (cycleSeconds));

        // One forward-and-back run per cycle.
        if (isPingPong)
        {
            // Phase 0.25 maps to 0.5, and phase 0.75 gives p = 1.5, which maps back to 0.5.
            const auto p = std::fmod (2.0f * phase, 2.0f);
            phase = p > 1.0f ? 2.0f - p : p;
        }
    }
    else
    {
        // A 10 ms block on a 2 s cycle steps the phase by 0.005.
        const auto step = ModulationMath::usableElapsed (elapsedSeconds) / cycleSeconds;

        if (isPingPong && pingPongReverse)
        {
            phase -= step;

            // Overshoot past an end is dropped, and the direction flips.
            if (phase <= 0.0f)
            {
                phase = 0.0f;
                pingPongReverse = false;
            }
        }
        else if (isPingPong)
        {
            phase += step;

            if (phase >= 1.0f)
            {
                phase = 1.0f;
                pingPongReverse = true;
            }
        }
        else if (isOneShot)
        {
            phase += step;

            if (phase >= 1.0f)
            {
                // The phase stops at the end, and later calls hold the value at 1.
                phase = 1.0f;
                oneShotFinished = true;
            }
        }
        else
        {
            phase += step;

            if (phase >= 1.0f)
                phase = ModulationMath::wrapToUnit (phase);
        }
    }

    value = getValueAt (phase);
}

} // namespace Vorq
