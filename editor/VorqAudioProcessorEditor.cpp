#include "editor/VorqAudioProcessorEditor.h"

#include "diagnostics/CrashReporter.h"
#include "editor/PageResources.h"
#include "editor/WebViewOptions.h"

namespace Vorq
{

VorqAudioProcessorEditor::VorqAudioProcessorEditor (VorqAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      audioProcessor (processorToUse),
      browser (createWebViewOptions (audioProcessor, relays,
                                     [this] (const juce::String& path) { return getResource (path); })),
      attachments (audioProcessor, relays)
{
    // The timer sends the bands only when they change: a freshly loaded page
    // gets the current ones with the next tick.
    browser.onPageLoaded = [&processorRef = audioProcessor] { processorRef.interpolatedStateChanged = true; };
    addAndMakeVisible (browser);
    browser.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    // The host may resize the window; there is no corner resizer. A stored size
    // outside the limits is clamped here, and resized() stores it back; any
    // later size change is held to the same limits there.
    setResizable (true, false);
    setSize (audioProcessor.editorWidth, audioProcessor.editorHeight);
    setResizeLimits (500, 300, 4096, 4096);

    // A crash report names the plug-in format it ran in; the host's version is not known here.
    CrashReporter::getInstance().setHostInfo (juce::AudioProcessor::getWrapperTypeDescription (audioProcessor.wrapperType), {});

    startTimer (timerPeriodMs);
    // While the window is open, a gesture's values enter its undo step as the
    // tree takes them in, before the next gesture opens another.
    audioProcessor.setParameterTreeTimerRunning (true);
}

VorqAudioProcessorEditor::~VorqAudioProcessorEditor()
{
    audioProcessor.setParameterTreeTimerRunning (false);
}

void VorqAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VorqAudioProcessorEditor::resized()
{
    // A state restored into the open window sets its size directly, past the
    // limits the host and the constructor respect: bring it back within them.
    if (const auto* limits = getConstrainer())
    {
        const auto width = juce::jlimit (limits->getMinimumWidth(), limits->getMaximumWidth(), getWidth());
        const auto height = juce::jlimit (limits->getMinimumHeight(), limits->getMaximumHeight(), getHeight());
        if (width != getWidth() || height != getHeight())
        {
            setSize (width, height);
            return;
        }
    }

    browser.setBounds (0, 0, getWidth(), getHeight());

    // The host's state calls read and write the stored size on their own thread.
    const std::lock_guard<std::mutex> lock (audioProcessor.pageStateMutex);
    audioProcessor.editorWidth = getWidth();
    audioProcessor.editorHeight = getHeight();
}

int VorqAudioProcessorEditor::getControlParameterIndex (juce::Component&)
{
    return relays.parameterIndexReceiver.getControlParameterIndex();
}

std::optional<Resource> VorqAudioProcessorEditor::getResource (const juce::String& path)
{
    return answerPageRequest (FrontEndAssets::forThisModule(), audioProcessor, path);
}

void VorqAudioProcessorEditor::timerCallback()
{
    pageEvents.tick (audioProcessor, [this] (const juce::Identifier& event, const juce::var& payload)
    {
        browser.emitEventIfBrowserIsVisible (event, payload);
    });
}

} // namespace Vorq
