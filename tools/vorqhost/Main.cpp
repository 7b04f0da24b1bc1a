// vorqhost describe <bundle.vst3>
//     Loads the module as a DAW does and prints what a host sees of it.
// vorqhost window <bundle.vst3> [--seconds N] [--screenshot file.png] [--assets folder]
//     Opens the plug-in's window while audio runs through it, until the window
//     is closed or N seconds have passed. --assets shows the page archive of
//     another folder (for trying a page without rebuilding the module).
// vorqhost bench <bundle.vst3> [seconds]
//     Prints the audio thread's cost per frame and its worst automated-block time.
// vorqhost scan <bundle.vst3> [--times N] [--stay seconds]
//     Loads the module, asks for its editor and unloads it as a headless scanner
//     does, N times; checks the host lives on as it was after each unload.
// vorqhost reopen <bundle.vst3>... [--times N]
//     Opens and releases each module cold and warm, from outside the run loop
//     and from inside its messages, N rounds in one process; checks that an
//     instance at rest posts nothing into the host's loop and that a release
//     leaves nothing of the module registered there.
#include "Bench.h"
#include "HostedPlugin.h"
#include "PluginWindow.h"
#include "Reopen.h"
#include "Scan.h"

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
    void describe (VorqHost::HostedPlugin& hosted)
    {
        auto& plugin = hosted.instance();
        const auto& desc = hosted.description();
        std::cout << "name: " << desc.name << "\n"
                  << "vendor: " << desc.manufacturerName << "\n"
                  << "version: " << desc.version << "\n"
                  << "category: " << desc.category << "\n"
                  << "uid: " << juce::String::toHexString (desc.uniqueId) << "\n"
                  << "programs: " << plugin.getNumPrograms() << "\n"
                  << "tail: " << plugin.getTailLengthSeconds() << "\n"
                  << "midi in/out: " << plugin.acceptsMidi() << "/" << plugin.producesMidi() << "\n"
                  << "latency: " << plugin.getLatencySamples() << "\n"
                  << "editor: " << (plugin.hasEditor() ? "yes" : "no") << "\n";

        for (auto* parameter : plugin.getParameters())
        {
            std::cout << "parameter " << parameter->getParameterIndex() << ": " << parameter->getName (256)
                      << " [" << parameter->getLabel() << "] default " << parameter->getText (parameter->getDefaultValue(), 64)
                      << " range " << parameter->getText (0.0f, 64) << " .. " << parameter->getText (1.0f, 64)
                      << " steps " << parameter->getNumSteps() << "\n";
        }
    }

    // Quiet noise through the plug-in, block by block, as a DAW's audio thread would.
    class AudioLoop
    {
    public:
        explicit AudioLoop (VorqHost::HostedPlugin& pluginToRun) : hosted (pluginToRun)
        {
            thread = std::thread ([this]
            {
                juce::AudioBuffer<float> buffer (hosted.instance().getTotalNumInputChannels(), 512);
                juce::Random random;
                while (running.load())
                {
                    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                            buffer.setSample (channel, i, (random.nextFloat() - 0.5f) * 0.2f);
                    hosted.process (buffer);
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }
            });
        }
        ~AudioLoop()
        {
            running = false;
            thread.join();
        }

    private:
        VorqHost::HostedPlugin& hosted;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    int window (const juce::File& bundle, const juce::StringArray& options)
    {
        const auto option = [&] (const char* name)
        {
            const auto index = options.indexOf (name);
            return index >= 0 ? options[index + 1] : juce::String();
        };
        const auto seconds = option ("--seconds").getIntValue();
        const auto screenshot = option ("--screenshot");
        const auto assets = option ("--assets");

        juce::String error;
        auto hosted = VorqHost::HostedPlugin::load (bundle, error);
        if (hosted == nullptr)
        {
            std::cerr << "cannot load: " << error << "\n";
            return 1;
        }
        if (assets.isNotEmpty()
            && ! VorqHost::installWindowTestHooks (bundle, juce::File::getCurrentWorkingDirectory().getChildFile (assets),
                                                   nullptr, nullptr))
        {
            std::cerr << "the module has no asset-folder seam\n";
            return 1;
        }

        hosted->prepare (48000.0, 512);
        AudioLoop audio (*hosted);
        auto pluginWindow = std::make_unique<VorqHost::PluginWindow> (hosted->instance());
        if (pluginWindow->getEditor() == nullptr)
        {
            std::cerr << "the plug-in made no editor\n";
            return 1;
        }

        bool closed = false;
        pluginWindow->onClose = [&closed] { closed = true; };
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) std::max (seconds, 0) * 1000;
        while (! closed && (seconds <= 0 || juce::Time::getMillisecondCounter() < end))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        if (screenshot.isNotEmpty())
        {
            const auto image = VorqHost::captureWindow (*pluginWindow);
            juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (screenshot);
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            if (! image.isValid() || ! out.openedOk() || ! (out.truncate().wasOk() && png.writeImageToStream (image, out)))
                std::cerr << "could not write the screenshot " << file.getFullPathName() << "\n";
            else
                std::cout << "screenshot: " << file.getFullPathName() << "\n";
        }
        pluginWindow.reset();
        hosted->release();
        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode = argc > 1 ? argv[1] : "";
    const bool usable = (mode == "describe" && argc == 3) || (mode == "window" && argc >= 3)
                        || (mode == "bench" && (argc == 3 || argc == 4)) || (mode == "scan" && argc >= 3)
                        || (mode == "reopen" && argc >= 3);
    if (! usable)
    {
        std::cerr << "usage: vorqhost describe <bundle.vst3>\n"
                     "       vorqhost window <bundle.vst3> [--seconds N] [--screenshot file.png] [--assets folder]\n"
                     "       vorqhost bench <bundle.vst3> [seconds]\n"
                     "       vorqhost scan <bundle.vst3> [--times N] [--stay seconds]\n"
                     "       vorqhost reopen <bundle.vst3>... [--times N]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    juce::StringArray options;
    for (int i = 3; i < argc; ++i)
        options.add (argv[i]);
    if (mode == "window")
        return window (bundle, options);
    if (mode == "scan")
    {
        const auto option = [&] (const char* name, const char* fallback)
        {
            const auto index = options.indexOf (name);
            return index >= 0 ? options[index + 1] : juce::String (fallback);
        };
        return VorqHost::runScan (bundle, juce::jmax (1, option ("--times", "1").getIntValue()),
                                  juce::jmax (0.0, option ("--stay", "0").getDoubleValue()));
    }
    if (mode == "reopen")
    {
        juce::Array<juce::File> bundles { bundle };
        int times = 1;
        for (int i = 0; i < options.size(); ++i)
        {
            if (options[i] == "--times")
                times = juce::jmax (1, options[++i].getIntValue());
            else
                bundles.add (juce::File::getCurrentWorkingDirectory().getChildFile (options[i]));
        }
        return VorqHost::runReopen (bundles, times);
    }
    if (mode == "bench")
        return VorqHost::runBench (bundle, argc == 4 ? juce::jmax (0.1, juce::String (argv[3]).getDoubleValue()) : 2.0);

    juce::String error;
    auto hosted = VorqHost::HostedPlugin::load (bundle, error);
    if (hosted == nullptr)
    {
        std::cerr << "cannot load: " << error << "\n";
        return 1;
    }
    describe (*hosted);
    return 0;
}
