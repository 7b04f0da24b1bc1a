/*
 * Saves the module's state after parameter changes and an added Morph LFO, restores it into a
 * second instance, and requires both instances to render the same noise bit for bit.
 * renderFromStart gives every render the same start: release, prepare at 48 kHz with 256-sample
 * blocks, and noise from seed 99. A second test checks what a freshly loaded module saves.
 */
#include "HostFixture.h"

using VorqHost::moduleXmlOf;

namespace
{

// The same seed always gives the same buffer, filled with uniform noise in [-0.4, 0.4).
juce::AudioBuffer<float> noise (int channels, int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, 0.4f * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

juce::AudioBuffer<float> renderFromStart (VorqHost::HostedPlugin& hosted, int numSamples)
{
    hosted.release();
    hosted.prepare (48000.0, 256);
    auto buffer = noise (2, numSamples, 99);
    for (int start = 0; start < numSamples; start += 256)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, std::min (256, numSamples - start));
        hosted.process (view);
    }
    return buffer;
}

// Adds an LFO on Morph to a saved state, as a stored project could carry one.
juce::MemoryBlock withMorphLfo (const juce::MemoryBlock& hostState)
{
    // The module's XML is taken out of the host state, its modulationState is replaced with one
    // LFO driving morph at depth 0.6, and the XML is wrapped back into the host state.
    auto state = moduleXmlOf (hostState);
    state->setAttribute ("modulationState",
                         R"({"lfos": [{"id": 1, "rate": 2.0, "rateMode": 0, "waveform": 0, "enabled": true,)"
                         R"( "targets": [{"targetId": "morph", "depth": 0.6}]}]})");
    return VorqHost::withModuleXml (hostState, *state);
}

TEST_F (HostFixture, SavedStateRestoresIntoAFreshInstanceAndPlaysIdentically)
{
    hosted->prepare (48000.0, 256);
    ASSERT_TRUE (hosted->setParameter ("Morph", 0.5f));
    ASSERT_TRUE (hosted->setParameter ("Mix", 0.8f));
    // Scale Type has seven choices, so 1/6 selects the second one, Major.
    ASSERT_TRUE (hosted->setParameter ("Scale Type", 1.0f / 6.0f));
    ASSERT_TRUE (hosted->setParameter ("Highpass Enabled", 1.0f));
    renderFromStart (*hosted, 1024);
    const auto state = withMorphLfo (hosted->getState());
    ASSERT_NE (moduleXmlOf (state), nullptr);
    // The original gets the edited state as well, so both instances carry the LFO.
    hosted->setState (state);

    juce::String error;
    auto fresh = VorqHost::HostedPlugin::load (bundle(), error);
    ASSERT_NE (fresh, nullptr) << error;
    fresh->setState (state);

    // Both renders start from a fresh prepare and the same noise, so any difference can come only
    // from the restored state.
    const auto expected = renderFromStart (*hosted, 48000);
    const auto actual = renderFromStart (*fresh, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;

    const auto restoredXml = moduleXmlOf (fresh->getState());
    ASSERT_NE (restoredXml, nullptr);
    EXPECT_EQ (restoredXml->getStringAttribute ("currentPresetName"), "Basic 4-Band Morph");
    EXPECT_TRUE (restoredXml->getStringAttribute ("modulationState").contains ("\"morph\""));
}

} // namespace

namespace
{

TEST_F (HostFixture, FreshModuleSavesTheDefaultState)
{
    // A fresh module saves a STATE element with an empty preset name, a 1024 × 768 editor, the
    // modulation sidebar collapsed and four empty modulation lists.
    const auto xml = moduleXmlOf (hosted->getState());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    EXPECT_EQ (xml->getStringAttribute ("currentPresetName"), "");
    EXPECT_EQ (xml->getIntAttribute ("editorWidth"), 1024);
    EXPECT_EQ (xml->getIntAttribute ("editorHeight"), 768);
    EXPECT_TRUE (xml->getBoolAttribute ("modulationSidebarCollapsed"));
    const auto modulation = juce::JSON::parse (xml->getStringAttribute ("modulationState"));
    for (const char* key : { "lfos", "envelopeFollowers", "stepSequencers", "msegs" })
    {
        ASSERT_TRUE (modulation[key].isArray()) << key;
        EXPECT_EQ (modulation[key].size(), 0) << key;
    }
}

} // namespace
