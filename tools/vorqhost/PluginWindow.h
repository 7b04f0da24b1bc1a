#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace VorqHost
{

// A desktop window holding a hosted plug-in's editor, as a DAW shows it.
// Message thread only. Closing (the title bar's button or close()) calls
// onClose; the owner deletes the window, which deletes the editor.
class PluginWindow final : public juce::DocumentWindow
{
public:
    explicit PluginWindow (juce::AudioPluginInstance& plugin);
    ~PluginWindow() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor; }
    void closeButtonPressed() override;

    std::function<void()> onClose;

private:
    juce::AudioPluginInstance& plugin;
    juce::AudioProcessorEditor* editor = nullptr;
};

// The window's pixels as the X server shows them, native child windows (the
// plug-in's web view) included; an invalid image when they cannot be read.
juce::Image captureWindow (juce::Component& window);

// The loaded module file of a bundle (<bundle>/Contents/<arch>-linux/<name>.so).
juce::File moduleFileOfBundle (const juce::File& bundle);

// The window tests' seam in a loaded module: points the module's page assets
// at another folder (empty: keep its own) and registers a page function that
// hands the page's reports (JSON text) to report. Call before the module's
// first editor opens; false when the module is not loaded or has no seam.
using PageReport = void (*) (void* context, const char* utf8Json);
bool installWindowTestHooks (const juce::File& bundle, const juce::File& assetFolder,
                             PageReport report, void* context);

// The loaded module's page-error and crash reports go to baseUrl (a test's
// loopback server); false when the module is not loaded or has no such seam.
bool setReportServiceForTesting (const juce::File& bundle, const juce::String& baseUrl);

// Counts a leak check compares before and after: this process's threads, open
// file descriptors and child processes.
struct ProcessCounts
{
    int threads = 0, fileDescriptors = 0, children = 0;
    static ProcessCounts now();
};

} // namespace VorqHost
