#pragma once

#include "core/VorqAudioProcessor.h"
#include "editor/FrontEndAssets.h"
#include "editor/PageEvents.h"
#include "editor/ParameterRelays.h"
#include "editor/SinglePageBrowser.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace Vorq
{

// The plug-in window: one browser showing the page, the 18 relays through which
// the page moves the parameters (every gesture an undoable step in the
// processor's history), and a 33 ms timer pushing the live state to the page.
// Everything here runs on the message thread; the processor outlives it.
class VorqAudioProcessorEditor : public juce::AudioProcessorEditor,
                                 private juce::Timer
{
public:
    explicit VorqAudioProcessorEditor (VorqAudioProcessor& processor);
    ~VorqAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& component) override;

    // The page's files: the archive and its fallbacks, then the live spectrum document.
    std::optional<Resource> getResource (const juce::String& path);

    static constexpr int timerPeriodMs = 33;

private:
    void timerCallback() override;

    // Construction order is part of the contract: relays and receiver exist
    // before the browser's options are built and die after it; the
    // attachments die first, so no change reaches a relay being destroyed.
    VorqAudioProcessor& audioProcessor;

    ParameterRelays relays;
    SinglePageBrowser browser;
    ParameterAttachments attachments;

    PageEvents pageEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorqAudioProcessorEditor)
};

} // namespace Vorq
