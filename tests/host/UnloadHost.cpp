// A host that loads a module, destroys its instance and exits, as a plug-in
// scan does: the module's teardown runs at its unload or at the host's exit.
//
//     VorqUnloadHost <bundle> [--wait-for-upload | --dead-resolver]
//
// By default report uploads reach a loopback service that never answers (the
// module's own service address is a build setting: the proxy setting
// redirects it); --wait-for-upload destroys the instance only once the
// module's upload has reached that service.
//
// --dead-resolver leaves the module's own address and no proxy, and makes
// every name lookup go to a name server that never answers; the instance is
// destroyed once the module's lookup of the service's name has reached it.
// The teardown from there must not wait for that lookup.
//
// Exits 0 once everything is torn down; 77 when no dead resolver can be made
// here (the reason on standard output).
#include "DeadNameServer.h"
#include "HostedPlugin.h"
#include "diagnostics/LoopbackHttpServer.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <unistd.h>

namespace
{

// Far beyond a teardown that cancels its uploads, far below the resolver's
// time-out (a lookup of the dead resolver takes minutes).
constexpr unsigned teardownBoundSeconds = 10;

void teardownTookTooLong (int)
{
    static const char message[] = "the module was still being removed after 10 s: it waits for its name lookup\n";
    [[maybe_unused]] const auto written = write (STDERR_FILENO, message, sizeof (message) - 1);
    _exit (3);
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main (int argc, char** argv)
{
    const juce::String option (argc > 2 ? argv[2] : "");
    if (argc < 2 || ! (option.isEmpty() || option == "--wait-for-upload" || option == "--dead-resolver"))
    {
        std::cerr << "usage: VorqUnloadHost <bundle> [--wait-for-upload | --dead-resolver]\n";
        return 2;
    }
    const bool waitForUpload = option == "--wait-for-upload";
    const bool deadResolver = option == "--dead-resolver";

    // Neither is ever freed: each must stay silent while the module is torn
    // down at exit (a closed name server would refuse the lookup's next try).
    Vorq::DeadNameServer* nameServer = nullptr;
    Vorq::DiagnosticsTest::LoopbackHttpServer* silentService = nullptr;
    if (deadResolver)
    {
        // Still one thread: the whole process takes the namespace.
        juce::String whyNot;
        nameServer = Vorq::DeadNameServer::enter (whyNot).release();
        if (nameServer == nullptr)
        {
            std::cout << "no resolver that never answers here: " << whyNot << "\n";
            return 77;
        }
        for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            unsetenv (name);
    }
    else
    {
        silentService = new Vorq::DiagnosticsTest::LoopbackHttpServer (Vorq::DiagnosticsTest::LoopbackHttpServer::hang);
        for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            setenv (name, silentService->baseUrl().toRawUTF8(), 1);
        unsetenv ("no_proxy");
        unsetenv ("NO_PROXY");
    }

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

    if (deadResolver)
    {
        const auto name = nameServer->waitForQuery (std::chrono::seconds (30));
        if (name.isEmpty())
        {
            std::cerr << "the module looked no name up: is the service's address a host name?\n";
            return 4;
        }
        std::cout << "the module is looking up " << name << "\n";
        signal (SIGALRM, teardownTookTooLong);
        alarm (teardownBoundSeconds);
    }

    const auto removal = std::chrono::steady_clock::now();
    hosted.reset();
    std::cout << "instance removed in " << secondsSince (removal) << " s\n";
    return 0;
}
