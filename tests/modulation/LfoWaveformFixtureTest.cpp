// The page draws the LFO's wave with its own copy of the waveform rule. Both
// sides check themselves against one committed table of values, so a change to
// either one that puts the live dot off the drawn line fails here or there.

#include "modulation/Lfo.h"
#include "modulation/ModulationMath.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{

TEST (LfoWaveformFixture, EngineWaveformsGiveTheCommittedValues)
{
    const auto fixture = juce::JSON::parse (juce::File (VORQ_LFO_WAVEFORM_FIXTURE).loadFileAsString());
    const auto* rows = fixture["rows"].getArray();
    ASSERT_NE (rows, nullptr) << "fixture missing or unreadable: " << VORQ_LFO_WAVEFORM_FIXTURE;
    ASSERT_GE (rows->size(), 40);
    const double tolerance = fixture["tolerance"];

    for (const auto& row : *rows)
    {
        const int waveform = row["waveform"];
        const auto phase = static_cast<float> ((double) row["phase"]);
        const auto offset = static_cast<float> (row.hasProperty ("phaseOffset") ? (double) row["phaseOffset"] : 0.0);
        // As the LFO's advance forms it: the phase plus the offset, wrapped.
        const auto actual = Vorq::Lfo::waveformValue (waveform, Vorq::ModulationMath::wrapToUnit (phase + offset));
        EXPECT_NEAR (actual, (double) row["value"], tolerance)
            << "waveform " << waveform << " at phase " << phase << " with offset " << offset;
    }
}

} // namespace
