/*
 * Drives the editor's parameter relays the way the web page would, with no browser running. The
 * fixture builds the processor, the relays, the browser options and the attachments in member
 * order. sendFromPage finds the listeners those options registered under an event id and calls
 * them with a payload made by event. parameterValues records every parameter's normalised value by
 * id, so a test can tell exactly which parameters moved. One test checks that each relay moves
 * only its own parameter; the other races page gestures against host saves and restores on another
 * thread, then checks that one gesture leaves one undo step.
 */
#include "core/AudioThreadPlayer.h"
#include "core/VorqAudioProcessorWrapper.h"
#include "editor/ParameterRelays.h"
#include "editor/WebViewOptions.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using namespace Vorq;

// The editor's relays and attachments, built by the editor's own code, with
// the page's events delivered through the listeners the relays registered in
// the browser's options: everything the window does but the browser itself.
struct ParameterRelaysTest : ::testing::Test
{
    // Members initialise top to bottom, so the options and attachments below always see a
    // constructed processor and relays.
    VorqAudioProcessorWrapper processor;
    ParameterRelays relays;
    // The resource provider answers empty for every path: no page is loaded, only the event
    // listeners the relays add to these options are used.
    juce::WebBrowserComponent::Options options = createWebViewOptions (
        processor, relays, [] (const juce::String&) -> std::optional<juce::WebBrowserComponent::Resource> { return {}; });
    // Takes both the processor and the relays, so it has to be declared after both.
    ParameterAttachments attachments { processor, relays };

    // Calls every listener registered under the id, not just the first one. The result tells
    // whether any was found, so an ASSERT on it catches an event id that no relay registered.
    bool sendFromPage (const juce::String& eventId, const juce::var& payload)
    {
        bool delivered = false;
        for (const auto& [id, listener] : options.getEventListeners())
            if (id.toString() == eventId)
            {
                listener (payload);
                delivered = true;
            }
        return delivered;
    }

    // Builds the object a relay receives. eventType is always set, while value is set only when
    // one is given, so a void value leaves the key out instead of storing void.
    static juce::var event (const char* type, const juce::var& value = {})
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("eventType", type);
        if (! value.isVoid())
            object->setProperty ("value", value);
        return juce::var (object);
    }

    // Keyed by paramID, holding normalised values; parameters without an id are left out of the
    // comparison.
    std::map<juce::String, float> parameterValues() const
    {
        std::map<juce::String, float> values;
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                values[withId->paramID] = parameter->getValue();
        return values;
    }
};

TEST_F (ParameterRelaysTest, EachRelayMovesItsOwnParameterAndNoOther)
{
    // The relay name is appended to "__juce__toggle" or "__juce__slider", depending on toggle, to
    // form the event id.
    struct Row { const char* relay; const char* parameter; bool toggle; };
    const Row rows[] = {
        { "morphSlider", "morph", false },
        { "gainScaleSlider", "gainScale", false },
        { "qScaleSlider", "qScale", false },
        { "driveScaleSlider", "driveScale", false },
        { "inputGainSlider", "inputGain", false },
        { "outputGainSlider", "outputGain", false },
        { "mixSlider", "mix", false },
        { "oversamplingFactor", "oversamplingFactor", false },
        { "highpassFreqSlider", "highpassFreq", false },
        { "lowpassFreqSlider", "lowpassFreq", false },
        { "highpassSlopeSlider", "highpassSlope", false },
        { "lowpassSlopeSlider", "lowpassSlope", false },
        { "bypassToggle", "bypass", true },
        { "deltaToggle", "delta", true },
        { "highpassEnabledToggle", "highpassEnabled", true },
        { "lowpassEnabledToggle", "lowpassEnabled", true },
        { "scaleKeySlider", "scaleKey", false },
        { "scaleTypeSlider", "scaleType", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.relay);
        auto* parameter = processor.parameterState.getParameter (row.parameter);
        ASSERT_NE (parameter, nullptr);
        const auto before = parameterValues();

        // Far from where it stands, so the move is plain.
        const auto target = before.at (row.parameter) < 0.5f ? 0.75f : 0.25f;
        float expected = 0.0f;
        if (row.toggle)
        {
            // A toggle receives a boolean. For example, a bypass standing at 0 gets target 0.75,
            // so true is sent and the expected value is 1.
            expected = target >= 0.5f ? 1.0f : 0.0f;
            ASSERT_TRUE (sendFromPage (juce::String ("__juce__toggle") + row.relay, event ("valueChanged", target >= 0.5f)));
        }
        else
        {
            // A slider event carries the plain value, so the expectation runs it through the
            // range's snapping. A stepped parameter is therefore expected at its legal step, not
            // at exactly 0.75 or 0.25.
            const auto plain = parameter->convertFrom0to1 (target);
            expected = parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (plain));
            const auto eventId = juce::String ("__juce__slider") + row.relay;
            // Start, value, end: the same gesture order the page sends.
            ASSERT_TRUE (sendFromPage (eventId, event ("sliderDragStarted")));
            ASSERT_TRUE (sendFromPage (eventId, event ("valueChanged", plain)));
            ASSERT_TRUE (sendFromPage (eventId, event ("sliderDragEnded")));
        }

        const auto after = parameterValues();
        juce::StringArray moved;
        // Every parameter whose value changed is collected. The joined list must equal the row's
        // id alone, so a second moved parameter, or none, fails the row.
        for (const auto& [id, value] : after)
            if (value != before.at (id))
                moved.add (id);
        EXPECT_EQ (moved.joinIntoString (", "), juce::String (row.parameter)) << "parameters the relay moved";
        EXPECT_NEAR (after.at (row.parameter), expected, 1e-6f);
    }
}

// The page starts gestures while the host saves and restores its project on
// another thread: both reach the one undo history (ThreadSanitizer referees).
// A gesture still makes one undo step, which undo takes back.
TEST_F (ParameterRelaysTest, GesturesStartWhileTheHostSavesAndRestores)
{
    const juce::String morphEvents ("__juce__slidermorphSlider");
    std::atomic<int> saves { 0 };
    {
        // Each run saves the state. On every fourth run (when the count so far is 3, 7, 11, …) it
        // also restores what it just saved, so restores race the gestures as well.
        ProcessorTest::RepeatingThread host ([&]
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            if (saves.load() % 4 == 3)
                processor.setStateInformation (state.getData(), (int) state.getSize());
            ++saves;
        });

        // At least 200 rounds, and more until the host has saved 40 times, so the two threads
        // overlap for certain.
        for (int i = 0; i < 200 || saves.load() < 40; ++i)
        {
            sendFromPage (morphEvents, event ("sliderDragStarted"));
            // Plain morph values cycle through 0 to 99 while bypass flips on alternate rounds.
            sendFromPage (morphEvents, event ("valueChanged", (double) (i % 100)));
            sendFromPage (morphEvents, event ("sliderDragEnded"));
            sendFromPage ("__juce__togglebypassToggle", event ("valueChanged", i % 2 == 0));
        }
    }

    // The host's save writes pending values into the history, as JUCE's timer does.
    const auto hostSaves = [this]
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
    };
    auto* morph = processor.parameterState.getParameter (ParamIDs::morph.getParamID());
    // Flushing pending values before clearing keeps leftovers from the race out of the history
    // that the checks below count.
    hostSaves();
    processor.undoManager.clearUndoHistory();
    const auto before = morph->getValue();

    ASSERT_TRUE (sendFromPage (morphEvents, event ("sliderDragStarted")));
    // 120 is a plain value; the ASSERT_NE below guards against it matching the starting value.
    ASSERT_TRUE (sendFromPage (morphEvents, event ("valueChanged", 120.0)));
    ASSERT_TRUE (sendFromPage (morphEvents, event ("sliderDragEnded")));
    // The gesture is written into the history only by this save, so undo can see it.
    hostSaves();
    ASSERT_NE (morph->getValue(), before);

    ASSERT_TRUE (processor.undoManager.canUndo());
    processor.undoManager.undo();
    EXPECT_EQ (morph->getValue(), before);
    // A second undo step would mean the gesture was split, or that race leftovers had entered the
    // history.
    EXPECT_FALSE (processor.undoManager.canUndo()) << "one gesture, one step";
}

} // namespace
