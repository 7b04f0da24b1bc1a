/*
 * Snaps note numbers and frequencies to a scale, and blends two neighbouring states of a preset
 * into one row of band points for a Morph position. getInterpolatedState picks the source preset,
 * checks it with isMorphable, and maps Morph 0 to 127 across the states. It then blends each point
 * between the two states around that position, and snaps frequencies through snapFrequencyToScale
 * when a Scale Type is set.
 */
#include "engine/MorphInterpolator.h"

#include <cmath>

namespace Vorq
{

const std::array<std::array<int, 12>, 6> scaleIntervals { {
    { 0, 2, 4, 5, 7, 9, 11, -1, -1, -1, -1, -1 },   // Major
    { 0, 2, 3, 5, 7, 8, 10, -1, -1, -1, -1, -1 },   // Minor
    { 0, 2, 3, 5, 7, 8, 11, -1, -1, -1, -1, -1 },   // Harmonic Min
    { 0, 2, 4, 7, 9, -1, -1, -1, -1, -1, -1, -1 },  // Penta Maj
    { 0, 3, 5, 7, 10, -1, -1, -1, -1, -1, -1, -1 }, // Penta Min
    { 0, 3, 5, 6, 7, 10, -1, -1, -1, -1, -1, -1 },  // Blues
} };

float snapNoteToScale (float note, int scaleKey, int scaleType) noexcept
{
    if (scaleType < 1 || scaleType > (int) scaleIntervals.size() || ! std::isfinite (note))
        return note;

    // The C of the octave below the note's, counted from the key; three
    // octaves from there are visited in rising pitch, so a tie keeps the lower note.
    const int base = static_cast<int> (std::floor ((note - (float) scaleKey) / 12.0f)) * 12 - 12;
    // The three octaves searched lie within 24 semitones of the note, so the first candidate
    // always beats this distance.
    float bestDistance = 1000.0f;
    float best = note;

    for (int octave = 0; octave < 3; ++octave)
    {
        for (const int interval : scaleIntervals[(size_t) (scaleType - 1)])
        {
            // A -1 pads the row, so the first one ends the scale.
            if (interval < 0)
                break;
            // Example: note 63, key 0, Major gives base 48; candidates 62 and 64 are both 1 away,
            // and 62 is kept because only a strictly smaller distance replaces it.
            const int candidate = base + 12 * octave + interval + scaleKey;
            const float distance = std::abs (note - (float) candidate);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = (float) candidate;
            }
        }
    }
    return best;
}

float snapFrequencyToScale (float freq, int scaleKey, int scaleType) noexcept
{
    if (scaleType < 1 || scaleType > (int) scaleIntervals.size() || ! (freq > 0.0f) || ! std::isfinite (freq))
        return freq;

    // MIDI numbering with A at 440 Hz as note 69, so 440 Hz is note 69 and 880 Hz is 81; the
    // return line inverts this.
    const float note = 12.0f * std::log2 (freq / 440.0f) + 69.0f;
    const float snapped = snapNoteToScale (note, scaleKey, scaleType);
    return 440.0f * std::exp2 ((snapped - 69.0f) / 12.0f);
}

bool isMorphable (const Preset* preset) noexcept
{
    if (preset == nullptr || preset->states.size() < 2 || preset->numPoints <= 0)
        return false;

    for (const auto& state : preset->states)
        if (state.size() != preset->numPoints)
            return false;

    return true;
}

juce::Array<InterpolatedPoint> MorphInterpolator::getInterpolatedState (float morph) const
{
    juce::Array<InterpolatedPoint> points;
    getInterpolatedState (morph, points);
    return points;
}

void MorphInterpolator::getInterpolatedState (float morph, juce::Array<InterpolatedPoint>& points) const
{
    points.clearQuick();
    // The override preset, when set, is read instead of the main one.
    const Preset* source = overridePreset.load();
    if (source == nullptr)
        source = preset.load();
    if (! isMorphable (source))
        return;

    const int key = scaleKey.load();
    const int type = scaleType.load();

    // NaN plays as Morph 0 rather than reaching the index arithmetic.
    const float x = std::isnan (morph) ? 0.0f : juce::jlimit (0.0f, 1.0f, morph / 127.0f);
    const int last = source->states.size() - 1;
    // Example with 3 states: Morph 63.5 gives x 0.5, pos 1.0, lo 1, hi 2, t 0; Morph 127 gives pos
    // 2, and hi is clamped to 2 so no state past the last is read.
    const float pos = (float) last * x;
    const int whole = static_cast<int> (std::floor (pos));
    const int lo = juce::jlimit (0, last, whole);
    const int hi = juce::jlimit (0, last, whole + 1);
    const float t = juce::jlimit (0.0f, 1.0f, pos - (float) lo);

    const auto& lower = source->states.getReference (lo);
    const auto& upper = source->states.getReference (hi);

    points.ensureStorageAllocated (source->numPoints);

    for (int i = 0; i < source->numPoints; ++i)
    {
        const auto& a = lower.getReference (i);
        const auto& b = upper.getReference (i);

        InterpolatedPoint point;
        // Blended geometrically when both are positive, so the glide is even in pitch: 100 Hz to
        // 400 Hz at t 0.5 gives 200 Hz. Otherwise it is blended linearly.
        point.freq = (a.freq > 0.0f && b.freq > 0.0f) ? a.freq * std::pow (b.freq / a.freq, t)
                                                      : a.freq + (b.freq - a.freq) * t;
        if (type > 0 && point.freq > 0.0f)
            point.freq = snapFrequencyToScale (point.freq, key, type);
        point.q = a.q + (b.q - a.q) * t;
        point.gain = a.gain + (b.gain - a.gain) * t;
        point.drive = a.drive + (b.drive - a.drive) * t;
        point.satType = a.satType;
        point.satTypeA = a.satType;
        point.satTypeB = b.satType;
        // t becomes the crossfade weight of curve B, so the saturation stage moves from the lower
        // state's curve to the upper's.
        point.satMix = t;
        points.add (point);
    }
}

} // namespace Vorq
