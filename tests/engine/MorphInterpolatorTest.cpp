/*
 * Checks how MorphInterpolator turns a preset and a Morph position from 0 to 127 into one blended
 * list of points, and how scale snapping moves frequencies onto notes. Most cases build small
 * presets whose values reveal which two neighbouring states were blended and with what weight.
 * They set the interpolator's preset, and sometimes overridePreset or scaleType, then read
 * getInterpolatedState. The unplayable-preset test also checks that isMorphable agrees with an
 * empty result. The snapping tests call snapFrequencyToScale and snapNoteToScale directly with a
 * key and a scale type number.
 */
#include "engine/MorphInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace Vorq;

// Fields go in the order freq, Q, gain, drive, type; the type defaults to none.
EQPoint point (float freq, float q, float gain, float drive, SaturationType type = SaturationType::none)
{
    return EQPoint { freq, q, gain, drive, type };
}

// States whose single point carries the state index in every field, so the
// blend shows which states were used and with what weight.
Preset indexedPreset (int numStates)
{
    Preset preset;
    preset.name = "indexed";
    preset.numPoints = 1;
    // State s has frequency 100·2^s, Q 1+s, gain and drive s and type number s mod 5, so state 2
    // is 400 Hz, Q 3, gain 2, type 2. A blended gain of 1.5 therefore means half way from state 1
    // to state 2.
    for (int s = 0; s < numStates; ++s)
        preset.states.add (PresetState { point (100.0f * std::pow (2.0f, (float) s), 1.0f + (float) s, (float) s, (float) s,
                                                (SaturationType) (s % 5)) });
    return preset;
}

TEST (MorphInterpolator, PositionPicksNeighbouringStatesAndWeight)
{
    const auto two = indexedPreset (2);
    const auto three = indexedPreset (3);
    // gain is the expected blended gain, which also gives the expected drive and Q minus 1;
    // lowerType and upperType are the type numbers of the two blended states and mix is their
    // blend weight.
    struct Case { const char* what; const Preset* preset; float morph; float gain; int lowerType; int upperType; float mix; };
    // With three states each segment spans 127 / 2 = 63.5, so 95.25 is 63.5 + 31.75, the middle of
    // the second segment. With two states the single segment spans 127 and 63.5 is its middle.
    const Case cases[] {
        { "Morph 0 is the first state", &three, 0.0f, 0.0f, 0, 1, 0.0f },
        { "Morph 127 is the last state, both indices last", &three, 127.0f, 2.0f, 2, 2, 0.0f },
        { "3 states, 95.25 is half way from 1 to 2", &three, 95.25f, 1.5f, 1, 2, 0.5f },
        { "2 states, 63.5 is half way", &two, 63.5f, 0.5f, 0, 1, 0.5f },
        { "below 0 behaves as 0", &three, -40.0f, 0.0f, 0, 1, 0.0f },
        { "above 127 behaves as 127", &three, 500.0f, 2.0f, 2, 2, 0.0f },
        { "NaN plays as 0", &three, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0, 1, 0.0f },
        { "exactly on state 1: t 0, state 1 is the lower one", &three, 63.5f, 1.0f, 1, 2, 0.0f },
    };

    for (const auto& c : cases)
    {
        MorphInterpolator interpolator;
        interpolator.preset = c.preset;
        const auto points = interpolator.getInterpolatedState (c.morph);
        ASSERT_EQ (points.size(), 1) << c.what;
        const auto& p = points.getReference (0);
        EXPECT_NEAR (p.gain, c.gain, 1e-5f) << c.what;
        EXPECT_NEAR (p.drive, c.gain, 1e-5f) << c.what;
        EXPECT_NEAR (p.q, 1.0f + c.gain, 1e-5f) << c.what;
        // satType and satTypeA both carry the lower state's type, while satTypeB carries the upper
        // state's type.
        EXPECT_EQ ((int) p.satType, c.lowerType) << c.what;
        EXPECT_EQ ((int) p.satTypeA, c.lowerType) << c.what;
        EXPECT_EQ ((int) p.satTypeB, c.upperType) << c.what;
        EXPECT_FLOAT_EQ (p.satMix, c.mix) << c.what;
    }
}

TEST (MorphInterpolator, FrequencyBlendsGeometricallyOnlyWhenBothPositive)
{
    // Half way between 100 and 1000 Hz the geometric mean is sqrt(100 · 1000) ≈ 316.23. Once
    // either end is 0 or negative the blend is linear, giving 500, and (−200 + 1000) / 2 = 400.
    struct Case { float lower, upper, expected; };
    const Case cases[] {
        { 100.0f, 1000.0f, 316.2278f },
        { 0.0f, 1000.0f, 500.0f },
        { -200.0f, 1000.0f, 400.0f },
    };
    for (const auto& c : cases)
    {
        Preset preset;
        preset.numPoints = 1;
        preset.states.add (PresetState { point (c.lower, 1, 0, 0) });
        preset.states.add (PresetState { point (c.upper, 1, 0, 0) });
        MorphInterpolator interpolator;
        interpolator.preset = &preset;
        EXPECT_NEAR (interpolator.getInterpolatedState (63.5f)[0].freq, c.expected, 0.01f) << c.lower << " to " << c.upper;
    }
}

TEST (MorphInterpolator, UnplayablePresetsGiveNothing)
{
    // numPoints rises to 2, but only states 0 and 1 get a second point, so state 2 no longer
    // matches numPoints.
    auto ragged = indexedPreset (3);
    ragged.numPoints = 2;
    ragged.states.getReference (0).add (point (1, 1, 1, 1));
    ragged.states.getReference (1).add (point (1, 1, 1, 1));  // state 2 is one point short

    auto noPoints = indexedPreset (2);
    noPoints.numPoints = 0;

    const auto single = indexedPreset (1);
    const auto playable = indexedPreset (2);

    struct Case { const char* what; const Preset* preset; bool playable; };
    const Case cases[] {
        { "no preset", nullptr, false },
        { "single state", &single, false },
        { "numPoints 0", &noPoints, false },
        { "a state one point short", &ragged, false },
        { "two full states", &playable, true },
    };
    for (const auto& c : cases)
    {
        MorphInterpolator interpolator;
        interpolator.preset = c.preset;
        // An unplayable preset yields an empty list rather than partial points, and isMorphable
        // must give the same verdict, including for a null preset.
        EXPECT_EQ (interpolator.getInterpolatedState (30.0f).isEmpty(), ! c.playable) << c.what;
        EXPECT_EQ (isMorphable (c.preset), c.playable) << c.what;
    }
}

TEST (MorphInterpolator, OverridePresetWinsWhileSet)
{
    const auto current = indexedPreset (2);
    auto working = indexedPreset (2);
    // Only the working copy's first state changes, so a gain of 42 at Morph 0 can come only from
    // overridePreset.
    working.states.getReference (0).getReference (0).gain = 42.0f;

    MorphInterpolator interpolator;
    interpolator.preset = &current;
    interpolator.overridePreset = &working;
    EXPECT_FLOAT_EQ (interpolator.getInterpolatedState (0.0f)[0].gain, 42.0f);

    // Clearing the override falls back to preset on the very next call.
    interpolator.overridePreset = nullptr;
    EXPECT_FLOAT_EQ (interpolator.getInterpolatedState (0.0f)[0].gain, 0.0f);
}

TEST (ScaleSnapping, FrequenciesMoveToTheNearestScaleNote)
{
    struct Case { const char* what; float freq; int key; int type; float expected; };
    // key counts semitones from C (0 C, 2 D, 4 E, 9 A) and type picks the scale: 0 off, 1 major, 3
    // harmonic minor, 5 minor pentatonic, 6 blues, as the case names give them. Type 9 lies past
    // the table and passes the frequency through.
    const Case cases[] {
        { "C major: 450 Hz to A 440", 450.0f, 0, 1, 440.0f },
        { "C major: 470 Hz up to B", 470.0f, 0, 1, 493.8833f },
        { "Off leaves 450 Hz", 450.0f, 0, 0, 450.0f },
        { "A minor pentatonic: C#5 (554.4) to C5 or D5, nearer is the lower on a tie", 554.3653f, 9, 5, 523.2511f },
        { "D blues keeps G#4 (415.3)", 415.3047f, 2, 6, 415.3047f },
        { "E harmonic minor: 100 Hz (G2 + 0.35) to G2", 100.0f, 4, 3, 97.99886f },
        { "0 Hz is not snapped", 0.0f, 0, 1, 0.0f },
        { "Scale Type beyond the table is ignored", 450.0f, 0, 9, 450.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (snapFrequencyToScale (c.freq, c.key, c.type), c.expected, 0.01f) << c.what;
}

TEST (ScaleSnapping, MidwayBetweenTwoScaleNotesTakesTheLower)
{
    struct Case { float note; int key; int type; float expected; };
    // Notes are semitone numbers with 64 as E and 67 as G. 64.5 sits exactly between E and F, 68
    // between G and A, and 34 between A and B, and each tie snaps down.
    const Case cases[] {
        { 64.5f, 0, 1, 64.0f },  // C major: E and F
        { 68.0f, 0, 1, 67.0f },  // C major: G and A
        { 34.0f, 0, 1, 33.0f },  // C major, two octaves lower: A and B
        { 65.5f, 9, 5, 64.0f },  // A minor pentatonic: E and G
    };
    for (const auto& c : cases)
        EXPECT_EQ (snapNoteToScale (c.note, c.key, c.type), c.expected) << c.note;
}

TEST (ScaleSnapping, InterpolatorSnapsWithItsKeyAndType)
{
    Preset preset;
    preset.numPoints = 1;
    preset.states.add (PresetState { point (450.0f, 1, 0, 0) });
    preset.states.add (PresetState { point (450.0f, 1, 0, 0) });
    MorphInterpolator interpolator;
    interpolator.preset = &preset;
    // Both states hold 450 Hz, so the Morph position cannot move the frequency. Scale type 1 snaps
    // it to 440 Hz, and type 0 lets it through untouched.
    interpolator.scaleType = 1;
    EXPECT_NEAR (interpolator.getInterpolatedState (10.0f)[0].freq, 440.0f, 0.01f);
    interpolator.scaleType = 0;
    EXPECT_FLOAT_EQ (interpolator.getInterpolatedState (10.0f)[0].freq, 450.0f);
}

} // namespace
