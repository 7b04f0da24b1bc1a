/*
 * Loads the factory library once into a shared PresetManager and checks measured properties of
 * named presets against what their names promise. Each check turns a state's bands into a summed
 * peak-filter response in dB with stateResponseDb and samples it on log-spaced grids: extreme
 * finds the loudest or quietest point in a range, and spectralCentroid finds a power-weighted mean
 * pitch. Many levels are taken relative to the response at 1 kHz, so an overall gain offset does
 * not matter; the sub and vowel checks use absolute dB. Failure messages number states from 1.
 */
#include "FilterResponse.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;
using VorqTest::logGrid;
using VorqTest::stateResponseDb;

// Measured properties that the names of a few factory presets promise.
class FactoryPresetSound : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, and every test reads this same manager.
    static void SetUpTestSuite()
    {
        manager = std::make_unique<PresetManager>();
        manager->loadFactoryPresets();
    }
    static void TearDownTestSuite() { manager.reset(); }

    // Throws instead of dereferencing null, so a missing preset fails only the test that asked for
    // it, and the message names the preset.
    static const Preset& preset (const char* name)
    {
        const auto* p = manager->findPreset (name);
        if (p == nullptr)
            throw std::runtime_error (std::string ("missing preset ") + name);
        return *p;
    }

    // Takes 60 log-spaced samples from lo to hi, both ends included, and keeps the highest or
    // lowest dB. The start values of ±1000 dB lie far outside any response expected here, so the
    // first sample replaces them.
    static double extreme (const PresetState& state, double lo, double hi, bool highest)
    {
        double value = highest ? -1000.0 : 1000.0;
        for (auto f : logGrid (lo, hi, 60))
            value = highest ? std::max (value, stateResponseDb (state, f)) : std::min (value, stateResponseDb (state, f));
        return value;
    }

    // Centre of the response's power over a log-frequency grid, as log2 of Hz.
    static double spectralCentroid (const PresetState& state)
    {
        // Each dB value is turned back into power (0 dB gives 1, −10 dB gives 0.1), and that power
        // weights the log2 of its frequency. The result is therefore in octaves: 20 Hz is about
        // 4.3 and 20 kHz about 14.3.
        double weighted = 0.0, total = 0.0;
        for (auto f : logGrid (20.0, 20000.0, 200))
        {
            const auto power = std::pow (10.0, stateResponseDb (state, f) / 10.0);
            weighted += power * std::log2 (f);
            total += power;
        }
        return weighted / total;
    }

    static inline std::unique_ptr<PresetManager> manager;
};

TEST_F (FactoryPresetSound, DeEsserCutsSibilanceDeeperAcrossTheMorph)
{
    const auto& p = preset ("Vocal De-Esser");
    // Starting at 0, the first state only has to dip below −1 dB, which the −4 dB check already
    // demands. Each later state must beat the one before by more than 1 dB: after −4.5, the next
    // must fall below −5.5.
    double previousDepth = 0.0;
    for (int s = 0; s < p.states.size(); ++s)
    {
        const auto& state = p.states[s];
        const auto reference = stateResponseDb (state, 1000.0);
        const auto deepest = extreme (state, 5000.0, 9000.0, false) - reference;
        EXPECT_LE (deepest, -4.0) << "state " << s + 1;
        EXPECT_LE (extreme (state, 5500.0, 8500.0, true) - reference, -1.5) << "the whole sibilance band is down, state " << s + 1;
        EXPECT_GT (extreme (state, 300.0, 3000.0, false) - reference, -3.0) << "the voice itself is left alone, state " << s + 1;
        EXPECT_LT (deepest, previousDepth - 1.0) << "depth grows, state " << s + 1;
        previousDepth = deepest;
    }
}

TEST_F (FactoryPresetSound, RadioAndTelephoneAreBandLimited)
{
    struct Case { const char* name; double below, above; };
    for (const auto& c : { Case { "AM Radio", 150.0, 6000.0 }, Case { "Telephone Lo-Fi", 150.0, 6000.0 } })
    {
        const auto& p = preset (c.name);
        for (int s = 0; s < p.states.size(); ++s)
        {
            const auto& state = p.states[s];
            const auto reference = stateResponseDb (state, 1000.0);
            // Both presets share the same edges. The loudest point below 150 Hz and the loudest
            // above 6 kHz must each sit at least 12 dB under 1 kHz, while nothing in 500 Hz–2 kHz
            // may fall more than 6 dB.
            EXPECT_LE (extreme (state, 20.0, c.below, true) - reference, -12.0) << c.name << " lows, state " << s + 1;
            EXPECT_LE (extreme (state, c.above, 20000.0, true) - reference, -12.0) << c.name << " highs, state " << s + 1;
            EXPECT_GE (extreme (state, 500.0, 2000.0, false) - reference, -6.0) << c.name << " passband, state " << s + 1;
        }
    }
}

TEST_F (FactoryPresetSound, LowPassToHighPassMovesFromDarkToThin)
{
    const auto& p = preset ("Low-Pass to High-Pass Morph");
    // Each state must raise the centroid by more than 0.2 octave over the state before it.
    for (int s = 1; s < p.states.size(); ++s)
        EXPECT_GT (spectralCentroid (p.states[s]), spectralCentroid (p.states[s - 1]) + 0.2) << "state " << s + 1;

    const auto& first = p.states.getFirst();
    const auto& last = p.states.getLast();
    // The first state keeps 100 Hz at least 12 dB above 8 kHz, and the last state does the
    // reverse.
    EXPECT_LE (stateResponseDb (first, 8000.0) - stateResponseDb (first, 100.0), -12.0);
    EXPECT_LE (stateResponseDb (last, 100.0) - stateResponseDb (last, 8000.0), -12.0);
}

TEST_F (FactoryPresetSound, SweepsMoveTheirBandsGeometrically)
{
    for (const auto* name : { "Frequency Sweep", "Wah Sweep", "Resonant Sweep", "Resonant Filter Sweep" })
    {
        const auto& p = preset (name);
        const auto& firstState = p.states.getFirst();
        // Only band 0 is followed. The per-step ratio is the geometric mean over the whole sweep:
        // 200 Hz to 3200 Hz over five states gives 16^(1/4) = 2. Each step must then lie within 2%
        // of that ratio (1.96 to 2.04), and the ratio itself must exceed 1.2.
        const auto ratio = std::pow (p.states.getLast()[0].freq / firstState[0].freq, 1.0 / (p.states.size() - 1));
        EXPECT_GT (ratio, 1.2) << name;
        for (int s = 1; s < p.states.size(); ++s)
            EXPECT_NEAR (p.states[s][0].freq / p.states[s - 1][0].freq, ratio, 0.02 * ratio) << name << " state " << s + 1;
    }
}

TEST_F (FactoryPresetSound, SubPresetsActBelow250HzAndAirPresetsAbove10kHz)
{
    for (const auto* name : { "Sub Bass Enhancer", "Sub Bass Focus" })
        for (const auto& state : preset (name).states)
        {
            // These levels are absolute. Somewhere in 30–250 Hz there must be a boost of at least
            // 3 dB, while both the loudest and the quietest points from 600 Hz up stay within 1 dB
            // of flat.
            EXPECT_GE (extreme (state, 30.0, 250.0, true), 3.0) << name;
            EXPECT_NEAR (extreme (state, 600.0, 20000.0, true), 0.0, 1.0) << name;
            EXPECT_NEAR (extreme (state, 600.0, 20000.0, false), 0.0, 1.0) << name;
        }

    // Air is measured against 1 kHz: some point in 10–16 kHz must stand at least 2 dB higher.
    for (const auto* name : { "Air & Presence", "Breath & Air" })
        for (const auto& state : preset (name).states)
            EXPECT_GE (extreme (state, 10000.0, 16000.0, true) - stateResponseDb (state, 1000.0), 2.0) << name;
}

TEST_F (FactoryPresetSound, ResonatorsUseNarrowBands)
{
    // Every band in every state of these presets needs a Q of at least 6.
    for (const auto* name : { "Resonator", "Comb Filter", "Spectral Freeze", "Resonate 16-Band" })
        for (const auto& state : preset (name).states)
            for (const auto& point : state)
                EXPECT_GE (point.q, 6.0f) << name;
}

// Neighbouring states of every factory preset can be told apart: the response moves
// by at least 1 dB somewhere, or a band's drive or saturation type changes.
TEST_F (FactoryPresetSound, NeighbouringStatesAreAudiblyDifferent)
{
    const auto grid = logGrid (20.0, 20000.0, 120);
    for (const auto& p : manager->presets)
    {
        for (int s = 1; s < p.states.size(); ++s)
        {
            const auto& a = p.states[s - 1];
            const auto& b = p.states[s];
            bool different = false;
            // Bands are compared first, and both loops stop at the first difference found. A
            // changed saturation type or a drive step of 0.2 is enough; otherwise the states need
            // a 1 dB gap at any of the 120 grid points.
            for (int i = 0; i < a.size() && ! different; ++i)
                different = a[i].satType != b[i].satType || std::abs (a[i].drive - b[i].drive) >= 0.2f;
            for (size_t k = 0; k < grid.size() && ! different; ++k)
                different = std::abs (stateResponseDb (a, grid[k]) - stateResponseDb (b, grid[k])) >= 1.0;
            EXPECT_TRUE (different) << p.name << ": states " << s << " and " << s + 1;
        }
    }
}

TEST_F (FactoryPresetSound, VowelFormantsSpeaksOneVowelPerState)
{
    // The first two formants of a male voice (Hz), in the order of the states.
    struct Vowel { const char* name; double f1, f2; };
    const Vowel vowels[] { { "a", 730, 1090 }, { "e", 530, 1840 }, { "i", 270, 2290 }, { "o", 570, 840 }, { "u", 300, 870 } };

    const auto& p = preset ("Vowel Formants");
    // State s is paired with vowels[s], so the counts must match. The assert stops the test here
    // rather than letting the loop index past the array.
    ASSERT_EQ (p.states.size(), (int) std::size (vowels));
    // How strongly a state voices a vowel: its level at both formants together.
    const auto voicing = [] (const PresetState& state, const Vowel& v)
    {
        return stateResponseDb (state, v.f1) + stateResponseDb (state, v.f2);
    };

    for (int s = 0; s < p.states.size(); ++s)
    {
        const auto& state = p.states[s];
        const auto& vowel = vowels[s];
        const auto weaker = std::min (stateResponseDb (state, vowel.f1), stateResponseDb (state, vowel.f2));
        EXPECT_GE (weaker, 7.0) << "both formants stand out, vowel " << vowel.name;
        // The valley is measured at the geometric mean of the two formants, for example sqrt(730 ×
        // 1090) ≈ 892 Hz for "a". It must lie at least 7 dB under the weaker formant.
        EXPECT_GE (weaker - stateResponseDb (state, std::sqrt (vowel.f1 * vowel.f2)), 7.0)
            << "a valley between the formants, vowel " << vowel.name;

        // A listener hears this vowel here far more than in any other state.
        for (int other = 0; other < p.states.size(); ++other)
        {
            if (other == s)
                continue;
            // A state must score its own vowel at least 8 dB higher than any other state scores
            // that same vowel.
            EXPECT_GE (voicing (state, vowel) - voicing (p.states[other], vowel), 8.0) << vowel.name << " in state " << other + 1;
        }
    }
}

} // namespace
