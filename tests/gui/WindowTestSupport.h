#pragma once

#include "HostedPlugin.h"
#include "PluginWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// What every window test shares: the loaded module with audio running, the
// page's reports and a screenshot kept as an artefact.
namespace VorqGuiTest
{

juce::File environmentFolder (const char* name);
bool isPro();
juce::String editionName();

// What the test page reported, in order. Reports arrive on the message thread,
// inside the page's call of the report function.
struct PageReports
{
    std::vector<std::pair<juce::String, juce::var>> list;
    std::function<void (const juce::String&)> onReport;

    const juce::var* find (const juce::String& what) const;
    juce::String names() const;
    static void receive (void* context, const char* json);
};

extern PageReports reports;   // outlives every window: a late report has somewhere to go

// Noise through the plug-in from its own thread for as long as it lives, as a DAW plays.
class AudioLoop
{
public:
    explicit AudioLoop (VorqHost::HostedPlugin& pluginToRun);
    ~AudioLoop();
    std::atomic<int> blocks { 0 };

private:
    VorqHost::HostedPlugin& hosted;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Runs the message loop until done() or the time-out; the final done().
bool runUntil (const std::function<bool()>& done, int timeoutMs);

// Runs the message loop for about this long, and at least once.
void dispatchFor (int milliseconds);

// Polls until the browser helper processes, their threads and the descriptors
// to them are back to the baseline (the helpers quit on their own time, later
// on a busy machine), or boundMs passed; the counts last seen.
VorqHost::ProcessCounts waitForCountsBackTo (const VorqHost::ProcessCounts& baseline, int boundMs);

// This process's child processes (the browser helpers of its windows).
std::vector<int> childProcessIds();

// For failure messages: what this process's open descriptors point at, and the
// state and command line of each child process.
juce::String describeFileDescriptors();
juce::String describeChildProcesses();

// Loads the module named by VORQ_BUNDLE with the page archive of the folder
// named by assetVariable(), prepares it and starts the audio.
struct PluginWindowTest : ::testing::Test
{
    void SetUp() override;
    void TearDown() override;

    virtual const char* assetVariable() const { return "VORQ_TEST_ASSETS"; }
    float parameter (const char* name) const { return hosted->findParameter (name)->getValue(); }

    std::unique_ptr<VorqHost::HostedPlugin> hosted;
    std::unique_ptr<AudioLoop> audio;
    std::unique_ptr<VorqHost::PluginWindow> window;
};

// Writes the window's pixels to VORQ_ARTEFACTS/name, after checking the page drew.
void saveScreenshot (juce::Component& component, const juce::String& name);

} // namespace VorqGuiTest
