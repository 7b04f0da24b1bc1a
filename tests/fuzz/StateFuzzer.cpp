// Input: the bytes a host hands the Pro processor's setStateInformation, the
// binary wrapper included. The whole restore runs: the wrapper, the state's
// XML reader, the parameters, the preset and the modulation text (guard,
// scan, parser, the manager's restore). Whatever was restored then saves,
// what it saved restores to exactly the same settings, and it plays finite
// audio.

#include "FuzzSupport.h"

#include "core/VorqAudioProcessorWrapper.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
    Vorq::VorqAudioProcessorWrapper* processor = nullptr;

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    // Everything a restore sets that the user or the page set: every
    // parameter, the preset, the window, the sidebar and the modulators.
    juce::String settings()
    {
        juce::MemoryOutputStream out;
        for (auto* parameter : processor->getParameters())
        {
            char value[32];
            std::snprintf (value, sizeof (value), "%.9g", (double) parameter->getValue());
            out << parameter->getName (64) << " = " << value << "\n";
        }
        out << "preset = " << processor->getCurrentPresetName() << "\n"
            << "window = " << processor->editorWidth << " x " << processor->editorHeight << "\n"
            << "sidebar collapsed = " << (int) processor->modulationSidebarCollapsed << "\n"
            << "modulation = " << juce::JSON::toString (processor->modulationManager.toVar(), true) << "\n";
        return out.toString();
    }

    juce::String xmlOf (const juce::MemoryBlock& state)
    {
        return state.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 8)
                                   : juce::String();
    }

    void expectFiniteAudio()
    {
        constexpr int samples = 64;
        juce::AudioBuffer<float> buffer (2, samples);
        for (int i = 0; i < samples; ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, 0.5f * std::sin (0.0575f * (float) i));

        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < samples; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    VorqFuzz::fail ("a restored state plays a sample that is no finite number", xmlOf (save()));
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VorqFuzz::setUp();
    processor = new Vorq::VorqAudioProcessorWrapper();
    processor->prepareToPlay (48000.0, 64);
    VorqFuzz::leaveFaultsToTheFuzzer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    processor->setStateInformation (data, (int) size);
    processor->getAndClearBackendLogs();
    const auto restored = settings();

    const auto saved = save();
    if (saved.getSize() <= 8)
        VorqFuzz::fail ("a restored state saves nothing");

    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto logs = processor->getAndClearBackendLogs().joinIntoString ("\n");
    if (logs.contains ("Refused"))
        VorqFuzz::fail ("the processor refuses a state it saved itself", logs + "\n" + xmlOf (saved));

    if (const auto again = settings(); again != restored)
        VorqFuzz::fail ("a saved state restores other settings than it saved", VorqFuzz::describeDifference (restored, again));

    expectFiniteAudio();
    return 0;
}
