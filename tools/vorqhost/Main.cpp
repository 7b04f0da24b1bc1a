// vorqhost describe <bundle.vst3>
//     Loads the module as a DAW does and prints what a host sees of it.
// vorqhost bench <bundle.vst3> [seconds]
//     Prints the audio thread's cost per frame and its worst automated-block time.
#include "Bench.h"
#include "HostedPlugin.h"

#include <iostream>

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
                  << "latency: " << plugin.getLatencySamples() << "\n";

        for (auto* parameter : plugin.getParameters())
        {
            std::cout << "parameter " << parameter->getParameterIndex() << ": " << parameter->getName (256)
                      << " [" << parameter->getLabel() << "] default " << parameter->getText (parameter->getDefaultValue(), 64)
                      << " range " << parameter->getText (0.0f, 64) << " .. " << parameter->getText (1.0f, 64)
                      << " steps " << parameter->getNumSteps() << "\n";
        }
    }
} // namespace

int main (int argc, char** argv)
{
    const juce::String command = argc >= 3 ? juce::String (argv[1]) : juce::String();
    if (! ((command == "describe" && argc == 3) || (command == "bench" && (argc == 3 || argc == 4))))
    {
        std::cerr << "usage: vorqhost describe <bundle.vst3>\n"
                     "       vorqhost bench <bundle.vst3> [seconds]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    if (command == "bench")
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
