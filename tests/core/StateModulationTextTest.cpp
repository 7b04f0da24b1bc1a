#include "BinaryState.h"
#include "HostileJsonTexts.h"
#include "ProcessorTestSupport.h"
#include "ScopedLocale.h"
#include "modulation/ModulationStateFixtures.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;
using namespace Vorq::ProcessorTest;

// A state as the host passes it, with the modulation text's bytes as they are: XmlElement would
// write them again as the characters JUCE reads in them.
juce::MemoryBlock stateWithModulation (const std::string& modulation)
{
    std::string xml = "<STATE currentPresetName=\"AM Radio\" modulationState=\"";
    for (const auto c : modulation)
    {
        switch (c)
        {
            case '&': xml += "&amp;"; break;
            case '<': xml += "&lt;"; break;
            case '"': xml += "&quot;"; break;
            default: xml += c; break;
        }
    }
    xml += "\"><PARAM id=\"mix\" value=\"42\"/></STATE>";
    return VorqTest::binaryStateOfBytes (xml);
}

// Modulation text JUCE's parser would fault on restores the rest of the state and no modulator,
// whatever the host's locale. Where the text is not well-formed UTF-8, the state's reader may
// refuse the whole state instead, which then leaves the session before as it was.
TEST (StateModulationText, TextJucesParserWouldFaultOnRestoresNoModulator)
{
    VorqAudioProcessorWrapper processor;
    for (const auto* locale : VorqTest::readerLocales)
    {
        const VorqTest::ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.wasApplied()) << locale;
        for (const auto& t : VorqTest::HostileJson::texts())
        {
            SCOPED_TRACE (std::string (t.what) + ", " + locale);
            processor.currentPresetName = "Before";
            setPlain (processor, ParamIDs::mix, 100.0f);
            if (processor.modulationManager.getNumLfos() == 0)
                processor.modulationManager.addLfo().value();
            processor.getAndClearBackendLogs();

            const auto before = juce::JSON::toString (processor.modulationManager.toVar());

            const auto state = stateWithModulation (t.bytes);
            processor.setStateInformation (state.getData(), (int) state.getSize());
            const auto log = processor.getAndClearBackendLogs();

            if (! t.wellFormed && processor.currentPresetName == "Before")
            {
                EXPECT_EQ (juce::JSON::toString (processor.modulationManager.toVar()), before);
                EXPECT_FLOAT_EQ (processor.parameters.mix->get(), 100.0f);
                continue;
            }

            EXPECT_EQ (juce::JSON::toString (processor.modulationManager.toVar()), juce::JSON::toString (ModulationManager().toVar()));
            EXPECT_EQ (processor.currentPresetName, "AM Radio");
            EXPECT_FLOAT_EQ (processor.parameters.mix->get(), 42.0f);
            ASSERT_FALSE (log.isEmpty());
            EXPECT_EQ (log[0], "Restored modulation state with 0 modulators");
        }
    }
}

// Entries of a modulator or target list that are no objects (numbers, strings, arrays, null) are
// skipped, and never count toward a limit: each kind at its limit and each modulator with all its
// targets restores whole beside them.
TEST (StateModulationText, EntriesThatAreNoObjectsAreSkippedAndNeverCounted)
{
    const std::string junk = R"(1, "lfo", [], [{"id": 99, "targets": []}], null, true, )";
    std::string targets = "[" + junk;
    for (int t = 0; t < ModulationManager::maximumTargetsPerModulator; ++t)
        targets += (t > 0 ? ", " : "") + std::string (R"({"targetId": "t)") + std::to_string (t) + R"(", "depth": 0.5}, [])";
    targets += "]";

    int id = 0;
    const auto list = [&] (int count)
    {
        std::string text = "[" + junk;
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? ", " : "") + std::string (R"({"id": )") + std::to_string (++id) + R"(, "targets": )" + targets + "}, " + junk + "\"x\"";
        return text + "]";
    };

    std::string state = "{";
    for (const auto& kind : ModulationStateFixtures::kindLimits)
        state += std::string (state.size() > 1 ? ", " : "") + "\"" + kind.key + "\": " + list (kind.limit);
    state += "}";

    struct Case { const char* what; std::string text; bool allKinds; };
    const Case cases[] {
        { "every kind", state, true },
        { "a bare list of LFOs", list (ModulationManager::maximumLfos), false },
    };

    VorqAudioProcessorWrapper processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto block = stateWithModulation (c.text);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        const auto log = processor.getAndClearBackendLogs();
        ASSERT_FALSE (log.isEmpty());
        EXPECT_EQ (log[0], "Restored modulation state with " + juce::String (ModulationManager::maximumLfos) + " modulators");

        const auto restored = processor.modulationManager.toVar();
        for (const auto& kind : ModulationStateFixtures::kindLimits)
        {
            const auto expected = c.allKinds || juce::String (kind.key) == "lfos" ? kind.limit : 0;
            ASSERT_EQ (restored[kind.key].size(), expected) << kind.key;
            for (int i = 0; i < expected; ++i)
                EXPECT_EQ (restored[kind.key][i]["targets"].size(), ModulationManager::maximumTargetsPerModulator) << kind.key << " " << i;
        }
    }
}

} // namespace
