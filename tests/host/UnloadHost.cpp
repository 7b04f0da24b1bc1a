// A host that loads a module, destroys its instance and exits, as a plug-in
// scan does: the module's teardown runs at its unload or at the host's exit.
// Report uploads reach a loopback service that never answers (the module's
// own service address is a build setting: the proxy setting redirects it).
//
//     VorqUnloadHost <bundle> [--wait-for-upload]
//
// Exits 0 once everything is torn down; --wait-for-upload destroys the
// instance only once the module's upload has reached the service.
#include "HostedPlugin.h"
#include "diagnostics/LoopbackHttpServer.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: VorqUnloadHost <bundle> [--wait-for-upload]\n";
        return 2;
    }
    const bool waitForUpload = argc > 2 && juce::String (argv[2]) == "--wait-for-upload";

    // Never freed: it must keep the connection open and silent while the
    // module is torn down at exit.
    auto* silentService = new Vorq::DiagnosticsTest::LoopbackHttpServer (Vorq::DiagnosticsTest::LoopbackHttpServer::hang);
    for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        setenv (name, silentService->baseUrl().toRawUTF8(), 1);
    unsetenv ("no_proxy");
    unsetenv ("NO_PROXY");

    juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto hosted = VorqHost::HostedPlugin::load (juce::File (argv[1]), error);
    if (hosted == nullptr)
    {
        std::cerr << "cannot load: " << error << "\n";
        return 1;
    }
    while (waitForUpload && silentService->requests().empty())
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    hosted.reset();
    return 0;
}
