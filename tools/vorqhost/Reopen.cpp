#include "Reopen.h"

// The host's run loop keeps the descriptors plug-ins register through IRunLoop.
#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <vector>

#include <poll.h>

namespace VorqHost
{

namespace
{
    // How long the host holds its loop before releasing an instance at rest:
    // beyond the longest period of any timer JUCE keeps for a plug-in's state
    // (half a second), so one that runs has posted by then.
    constexpr int restMs = 600;

    using Descriptors = std::set<int>;

    Descriptors registeredInHostLoop()
    {
        const auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
        return { fds.begin(), fds.end() };
    }

    juce::String describe (const Descriptors& fds)
    {
        juce::StringArray names;
        for (auto fd : fds)
            names.add (juce::String (fd));
        return names.joinIntoString (", ");
    }

    Descriptors without (const Descriptors& all, const Descriptors& some)
    {
        Descriptors rest;
        std::set_difference (all.begin(), all.end(), some.begin(), some.end(), std::inserter (rest, rest.end()));
        return rest;
    }

    void dispatchFor (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // A few milliseconds of dispatching, different each time, so that releases
    // meet the module's work at many points.
    void dispatchAWhile (juce::Random& random)
    {
        dispatchFor (random.nextInt (20));
    }

    // Waits up to `ms` with the loop held, as a busy host does; true when one
    // of the descriptors turned readable, i.e. something was posted to it.
    bool anyReadableWithin (const Descriptors& fds, int ms)
    {
        std::vector<pollfd> polled;
        for (auto fd : fds)
            polled.push_back ({ fd, POLLIN, 0 });
        return poll (polled.data(), (nfds_t) polled.size(), ms) > 0;
    }

    struct Open
    {
        bool releaseInMessage = false;
        bool checkAtRest = false;
    };

    // Opens the bundle, uses it as a session does and releases it. An empty
    // string when the host came through as it was.
    juce::String openAndRelease (const juce::File& bundle, Open how, const Descriptors& hostOwn, juce::Random& random)
    {
        const auto before = registeredInHostLoop();

        juce::String error;
        auto hosted = HostedPlugin::load (bundle, error);
        if (hosted == nullptr)
            return "cannot load: " + error;
        hosted->prepare (48000.0, 512);
        juce::AudioBuffer<float> buffer (hosted->instance().getTotalNumInputChannels(), 512);
        for (int block = 0; block < 4; ++block)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (channel, i, (random.nextFloat() - 0.5f) * 0.2f);
            hosted->process (buffer);
        }
        hosted->setState (hosted->getState());
        dispatchAWhile (random);

        juce::String failure;
        if (how.checkAtRest)
        {
            // Whatever the module posts lies in the host's loop beside the
            // host's own messages. JUCE's host gathers every ready descriptor
            // of a pass before it calls any: when one of the host's messages
            // releases the last instance, the module's descriptor is then
            // served by the run loop that release freed.
            dispatchFor (50);
            const auto moduleFds = without (registeredInHostLoop(), hostOwn);
            if (moduleFds.empty())
                failure = "the module registered no descriptor in the host's loop: nothing to watch";
            else if (anyReadableWithin (moduleFds, restMs))
                failure = "the instance posted into the host's loop (descriptors " + describe (moduleFds)
                          + ") while at rest, without a window";
        }

        hosted->release();
        if (how.releaseInMessage)
        {
            bool released = false;
            juce::MessageManager::callAsync ([&] { hosted.reset(); released = true; });
            while (! released)
                dispatchFor (1);
        }
        else
        {
            hosted.reset();
        }
        dispatchAWhile (random);

        const auto after = registeredInHostLoop();
        if (failure.isEmpty() && after != before)
            failure = "the release left the host's loop with descriptors " + describe (after) + " where it had "
                      + (before.empty() ? juce::String ("none") : describe (before));
        return failure;
    }
}

int runReopen (const juce::Array<juce::File>& bundles, int times)
{
    juce::Random random (1);
    const auto hostOwn = registeredInHostLoop();
    int opened = 0;
    bool failed = false;
    const auto report = [&] (const juce::File& bundle, const char* way, const juce::String& failure)
    {
        ++opened;
        if (failure.isEmpty())
            return;
        failed = true;
        std::cout << bundle.getFileName() << ", " << way << ": FAILED: " << failure << std::endl;
    };

    for (int round = 0; round < times; ++round)
    {
        const auto start = juce::Time::getMillisecondCounter();
        for (const auto& bundle : bundles)
        {
            const bool checkAtRest = round == 0;
            report (bundle, "cold, released outside the loop", openAndRelease (bundle, { false, checkAtRest }, hostOwn, random));
            report (bundle, "cold, released in a message", openAndRelease (bundle, { true, checkAtRest }, hostOwn, random));

            const auto beforeKeeper = registeredInHostLoop();
            juce::String error;
            auto keeper = HostedPlugin::load (bundle, error);
            if (keeper == nullptr)
            {
                std::cout << bundle.getFileName() << ": FAILED: cannot load: " << error << std::endl;
                return 1;
            }
            report (bundle, "warm, released outside the loop", openAndRelease (bundle, { false, checkAtRest }, hostOwn, random));
            report (bundle, "warm, released in a message", openAndRelease (bundle, { true, checkAtRest }, hostOwn, random));
            keeper.reset();
            dispatchAWhile (random);
            const auto afterKeeper = registeredInHostLoop();
            report (bundle, "the instance that kept the module loaded",
                    afterKeeper == beforeKeeper ? juce::String()
                                                : "its release left the host's loop with descriptors " + describe (afterKeeper));
        }
        std::cout << "round " << round + 1 << ": " << opened << " opened and released in "
                  << juce::Time::getMillisecondCounter() - start << " ms" << std::endl;
    }
    return failed ? 1 : 0;
}

} // namespace VorqHost
