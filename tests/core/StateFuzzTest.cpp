/*
 * Feeds setStateInformation hostile state blobs and checks that the processor keeps rendering
 * finite audio. It also checks that oversized or over-deep states are refused, that prior settings
 * survive malformed UTF-8, and that allocations do not grow with entities or with a refused state.
 * StateGenerator, seeded so runs repeat, mixes random bytes, truncated and mutated valid states,
 * random text, random JSON in a modulationState attribute, deep bracket nesting and extreme
 * values. expectPlaysFinite renders one 256-sample sine block after a restore.
 */
#include "AllocationCounter.h"
#include "BinaryState.h"
#include "ProcessorTestSupport.h"
#include "ScopedLocale.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

using namespace Vorq;

// Generated, seeded hostile states: whatever arrives, the processor neither
// crashes nor throws nor hangs, and keeps playing finite audio.
class StateGenerator
{
public:
    explicit StateGenerator (unsigned seed) : random (seed) {}

    // Chooses one of eight kinds by random() % 8: raw bytes, a cut valid state, a valid state
    // passed to binaryState with a random second argument, or printable noise. The others are
    // random JSON under one of four root tags, 1,000 to 20,999 nested brackets, extreme modulation
    // values, or a valid state with a few bytes overwritten.
    juce::MemoryBlock next()
    {
        switch (random() % 8)
        {
            case 0: return randomBytes ((int) (random() % 64));
            case 1: return truncated (validState());
            case 2: return VorqTest::binaryState (validState(), (juce::uint32) random());
            case 3: return VorqTest::binaryState (randomText());
            // Quotes in the JSON become &quot; so that it fits inside a double-quoted attribute.
            // The root tag may be something other than STATE.
            case 4: return VorqTest::binaryState ("<" + pick ({ "STATE", "state", "PLUGIN", "x" }) + " modulationState=\"" + juce::String (randomJson (0)).replace ("\"", "&quot;") + "\"/>");
            case 5: return VorqTest::binaryState ("<STATE modulationState=\"" + deepJson().replace ("\"", "&quot;") + "\"/>");
            case 6: return VorqTest::binaryState (withAbsurdValues());
            default: return mutated (validState());
        }
    }

    // Ten thousand LFOs, each with a rate of 1e30 and a depth of 1e9 on morph.
    juce::MemoryBlock hugeModulatorCount()
    {
        // Single-quoted, so the JSON's own quotes need no entities.
        juce::MemoryOutputStream lfos;
        for (int i = 0; i < 10000; ++i)
            lfos << (i > 0 ? "," : "") << "{\"id\":" << i << ",\"rate\":1e30,\"targets\":[{\"targetId\":\"morph\",\"depth\":1e9}]}";
        return VorqTest::binaryState ("<STATE modulationState='{\"lfos\":[" + lfos.toString() + "]}'/>");
    }

private:
    std::mt19937 random;

    juce::String pick (std::initializer_list<const char*> options)
    {
        // The option list must not be empty, since the index is random() modulo its size.
        auto it = options.begin();
        std::advance (it, (long) (random() % options.size()));
        return *it;
    }

    // Zero to 63 random bytes, with no header or structure.
    juce::MemoryBlock randomBytes (int size)
    {
        juce::MemoryBlock block ((size_t) size);
        for (int i = 0; i < size; ++i)
            static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random();
        return block;
    }

    juce::String randomText()
    {
        juce::String text;
        // Printable ASCII only, codes 32 to 126, up to 199 characters.
        const int length = (int) (random() % 200);
        for (int i = 0; i < length; ++i)
            text += (juce::juce_wchar) (32 + random() % 95);
        return text;
    }

    juce::String number()
    {
        // Besides extremes and out-of-range exponents, the tokens include a quoted string, null
        // and true, so a numeric field may receive a value of the wrong type.
        return pick ({ "0", "-1", "1e308", "-1e308", "NaN", "1e999", "3", "0.5", "99999999999", "-0", "\"text\"", "null", "true" });
    }

    juce::String randomJson (int depth)
    {
        // Nesting stops past depth 4, so the deepest containers hold only scalar tokens.
        if (depth > 4)
            return number();
        switch (random() % 4)
        {
            case 0: return number();
            case 1:
            {
                juce::String out = "[";
                for (int i = 0, n = (int) (random() % 4); i < n; ++i)
                    out << (i > 0 ? "," : "") << randomJson (depth + 1);
                return out + "]";
            }
            default:
            {
                juce::String out = "{";
                // Keys are drawn from the names the other generated states use, so random values
                // sit under names such as rate, depth and targets.
                for (int i = 0, n = (int) (random() % 5); i < n; ++i)
                    out << (i > 0 ? "," : "") << "\"" << pick ({ "lfos", "envelopeFollowers", "stepSequencers", "msegs", "id", "rate",
                                                                 "targets", "targetId", "depth", "points", "stepValues", "tension",
                                                                 "time", "value", "waveform", "enabled", "stepCount" })
                        << "\":" << randomJson (depth + 1);
                return out + "}";
            }
        }
    }

    juce::String deepJson()
    {
        // The brackets are balanced and only deep, not malformed.
        const int depth = 1000 + (int) (random() % 20000);
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    }

    juce::String validState()
    {
        // The preset name may be known, empty or unknown. unquoted strips the quotes from the
        // "text" token so it stays a legal attribute value, and mix is always 1e30.
        return "<STATE currentPresetName=\"" + pick ({ "AM Radio", "Basic 4-Band Morph", "", "Nope" }) + "\" editorWidth=\""
               + number().unquoted() + "\"><PARAM id=\"morph\" value=\"" + number().unquoted() + "\"/><PARAM id=\"mix\" value=\"1e30\"/>"
               + "<PARAM id=\"oversamplingFactor\" value=\"" + number().unquoted() + "\"/></STATE>";
    }

    juce::String withAbsurdValues()
    {
        // An LFO with a negative id, a huge rate and an unknown waveform, an MSEG with the largest
        // int id and extreme point values, and a sequencer with a negative step count.
        return "<STATE modulationState=\"" + juce::String ("{\"lfos\":[{\"id\":-5,\"rate\":1e38,\"waveform\":77,\"targets\":[{\"targetId\":\"morph\",\"depth\":1e38}]}],"
                                                          "\"msegs\":[{\"id\":2147483647,\"points\":[{\"time\":1e38,\"value\":-1e38,\"tension\":1e38}]}],"
                                                          "\"stepSequencers\":[{\"id\":3,\"stepCount\":-100,\"stepValues\":[1e38,-1e38]}]}")
                                               .replace ("\"", "&quot;")
               + "\"/>";
    }

    juce::MemoryBlock truncated (const juce::String& text)
    {
        auto block = VorqTest::binaryState (text);
        // Keeps between 0 bytes and the full size, so both an empty block and an untouched one can
        // occur.
        block.setSize ((size_t) (random() % (block.getSize() + 1)));
        return block;
    }

    juce::MemoryBlock mutated (const juce::String& text)
    {
        auto block = VorqTest::binaryState (text);
        // Overwrites one to four bytes at random positions, and a position may repeat.
        for (int i = 0, n = 1 + (int) (random() % 4); i < n; ++i)
            static_cast<juce::uint8*> (block.getData())[random() % block.getSize()] = (juce::uint8) random();
        return block;
    }
};

// An ASSERT inside a void helper returns only from the helper; the calling test still records the
// failure.
void expectPlaysFinite (VorqAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer = ProcessorTest::sine (2, 256, 440.0, 48000.0, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

TEST (StateFuzz, TenThousandGeneratedStates)
{
    // The fixed seed makes the ten thousand states the same on every run.
    StateGenerator generator (20261213u);
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 256);
    for (int i = 0; i < 10000; ++i)
    {
        const auto block = generator.next();
        processor.setStateInformation (block.getData(), (int) block.getSize());
        // Drained after each restore so that log lines do not pile up across the loop.
        processor.getAndClearBackendLogs();
        // Playback is checked after one state in every hundred, and once more after the loop.
        if (i % 100 == 0)
        {
            SCOPED_TRACE (i);
            expectPlaysFinite (processor);
        }
    }
    expectPlaysFinite (processor);

    // The processor still saves and restores a state of its own afterwards.
    juce::MemoryBlock saved;
    // The round trip into a fresh instance compares only the preset name.
    processor.getStateInformation (saved);
    VorqAudioProcessorWrapper fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (fresh.currentPresetName, processor.currentPresetName);
}

TEST (StateFuzz, TenThousandModulatorsNeitherHangNorBreakPlayback)
{
    StateGenerator generator (7u);
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 256);
    const auto block = generator.hugeModulatorCount();
    // Cleared first so that the search below sees only this restore's lines.
    processor.getAndClearBackendLogs();
    processor.setStateInformation (block.getData(), (int) block.getSize());
    // Far past the limits: the modulation part is refused whole, and says so.
    EXPECT_EQ (processor.modulationManager.getNumLfos(), 0);
    EXPECT_TRUE (processor.getAndClearBackendLogs().joinIntoString ("\n").contains ("Refused modulation state"));
    for (int i = 0; i < 20; ++i)
        expectPlaysFinite (processor);
}

// A state nested a million levels deep is no state: read without following it down, it costs
// the host no stack (JUCE's XML parser recursed once per level and overflowed it).
TEST (StateFuzz, ADeeplyNestedStateIsRefusedWithoutFollowingItDown)
{
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 256);
    const auto preset = processor.currentPresetName;
    // One million levels. The preset name from before must survive, so no part of this state may
    // be applied.
    constexpr int depth = 1000000;
    juce::MemoryOutputStream xml;
    xml << "<STATE currentPresetName=\"AM Radio\">";
    for (int i = 0; i < depth; ++i)
        xml << "<a>";
    for (int i = 0; i < depth; ++i)
        xml << "</a>";
    xml << "</STATE>";
    const auto block = VorqTest::binaryState (xml.toString());

    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (processor.currentPresetName, preset);
    expectPlaysFinite (processor);
}

// Bytes a host may hand over that are not the UTF-8 JUCE's writer writes (it writes ASCII, every
// other character as an entity): each is no state, in the C locale and in the UTF-8 one a GTK host
// sets, and the settings before it stay. The leading spaces move the end of the text to each place
// in the string's buffer, where a walk past it shows.
TEST (StateFuzz, AStateThatIsNotWellFormedUtf8RestoresNothing)
{
    struct Case { const char* what; std::string xml; };
    // Each case breaks UTF-8 differently. There is an invalid lead byte, a name cut mid-character,
    // and a cut name followed by a NUL and then a valid preset attribute; its explicit length of
    // 46 keeps both in the string. The rest are a cut character inside a value, an encoded
    // surrogate and a stray continuation byte.
    const Case cases[] {
        { "a base64 value ending in a byte that starts no character", "<STATE base64:x=\"1\xff\"/>" },
        { "a name cut after two bytes of three", "<\xe4\xb8" },
        { "a name cut at the end of the text, a state after its NUL",
          std::string ("<STATE a\xe4\xb8\0=\"1\" currentPresetName=\"AM Radio\"/>", 46) },
        { "a preset name ending in a cut character", "<STATE currentPresetName=\"AM Radio\xe4\xb8\"/>" },
        { "a preset name holding an encoded surrogate", "<STATE currentPresetName=\"\xed\xa0\x80\"/>" },
        { "a stray continuation byte in the modulation text", "<STATE modulationState=\"\xa2[]\"/>" },
    };
    // Every case runs in each reader locale and with zero to three leading spaces, each time on a
    // fresh processor whose name and morph value must come through unchanged.
    for (const auto* locale : VorqTest::readerLocales)
    {
        const VorqTest::ScopedLocale scoped (locale);
        // Stops the test if the locale could not be set, since the cases would then not run in it.
        ASSERT_TRUE (scoped.wasApplied()) << locale;

        for (const auto& c : cases)
        {
            for (const int spaces : { 0, 1, 2, 3 })
            {
                SCOPED_TRACE (std::string (c.what) + ", " + locale + ", " + std::to_string (spaces) + " spaces before");
                VorqAudioProcessorWrapper processor;
                processor.prepareToPlay (48000.0, 256);
                processor.currentPresetName = "kept";
                ProcessorTest::setPlain (processor, ParamIDs::morph, 30.0f);

                const auto block = VorqTest::binaryStateOfBytes (std::string ((size_t) spaces, ' ') + c.xml);
                processor.setStateInformation (block.getData(), (int) block.getSize());
                EXPECT_EQ (processor.currentPresetName, "kept");
                EXPECT_NEAR (processor.parameterState.getRawParameterValue (ParamIDs::morph.getParamID())->load(), 30.0f, 1.0e-3f);
                expectPlaysFinite (processor);
            }
        }
    }
}

// What a restore costs may grow with the state only as reading it does: no allocation per
// entity of the text (a copy of the attribute at every one costs time quadratic in its size)
// and nothing built of a state refused at its limits.
TEST (StateFuzz, RestoringAllocatesNothingPerEntityNorForARefusedState)
{
    // Skipped where the sanitizer's allocator hides allocations from the counter.
    if (! TestAllocations::countsEveryHeapAllocation())
        GTEST_SKIP() << "the sanitizer runtime does not count allocations";

    // The processor is built before the counting scope opens, so only allocations made during
    // setStateInformation are counted.
    const auto allocationsFor = [] (const juce::String& modulation)
    {
        // The escaped quotes in quotedTarget's JSON end up as quote entities once the attribute is
        // written as XML.
        juce::XmlElement xml ("STATE");
        xml.setAttribute ("modulationState", modulation);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);

        VorqAudioProcessorWrapper processor;
        const TestAllocations::CountingScope counter;
        processor.setStateInformation (state.getData(), (int) state.getSize());
        return counter.count();
    };
    const auto quotedTarget = [] (int quotes)
    {
        // Each repetition is a JSON-escaped quote, a backslash then a quote, inside the target id.
        return "{\"lfos\": [{\"id\": 1, \"targets\": [{\"targetId\": \"" + juce::String::repeatedString ("\\\"", quotes)
               + "\", \"depth\": 1}]}]}";
    };
    const auto lfos = [] (int count)
    {
        juce::StringArray list;
        for (int i = 0; i < count; ++i)
            list.add ("{\"id\": " + juce::String (i) + ", \"rate\": 1.5, \"targets\": [{\"targetId\": \"morph\", \"depth\": 0.5}]}");
        return "{\"lfos\": [" + list.joinIntoString (", ") + "]}";
    };

    struct Case { const char* what; juce::String small, large; };
    // The second case lies one LFO past maximumLfos in its small form and far past it in its large
    // form; both are refused.
    const Case cases[] {
        { "a target id of 1,000 or 100,000 quotes", quotedTarget (1000), quotedTarget (100000) },
        { "17 or 5,000 LFOs, refused", lfos (ModulationManager::maximumLfos + 1), lfos (5000) },
    };
    for (const auto& c : cases)
    {
        const auto small = allocationsFor (c.small), large = allocationsFor (c.large);
        // The large input may cost fewer than 200 allocations more than the small one, however
        // much larger it is.
        EXPECT_LT (large, small + 200) << c.what << ": " << small << " and " << large << " allocations";
    }
}

} // namespace
