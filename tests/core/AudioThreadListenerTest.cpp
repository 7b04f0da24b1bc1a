#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{

using namespace Vorq;
using namespace Vorq::ProcessorTest;

// Holds the band writer's turn and the latency lock on its own thread, as a
// preset switch or an automation thread would, until released. It gives up by
// itself after a while so that a listener that waits shows as a failure, not a hang.
class BusyWriters
{
public:
    explicit BusyWriters (VorqAudioProcessor& p)
        : thread ([this, &p]
          {
              auto turn = p.engine.beginBandUpdate();
              const std::lock_guard<std::mutex> latency (p.latencyMutex);
              held = true;
              if (release.get_future().wait_for (std::chrono::seconds (5)) == std::future_status::timeout)
                  gaveUp = true;
              held = false;
          })
    {
        while (! held.load())
            std::this_thread::yield();
    }

    // True when the holder was still holding, i.e. nobody had to wait for it.
    bool finish()
    {
        const bool stillHeld = held.load();
        release.set_value();
        thread.join();
        return stillHeld && ! gaveUp.load();
    }

private:
    std::promise<void> release;
    std::atomic<bool> held { false }, gaveUp { false };
    std::thread thread;
};

struct Observed
{
    juce::Array<EQPoint> snapshot;
    int latency = 0, dryDelay = 0, oversampling = 0, highpassSlope = 0;
    float drive = 0, inputGain = 0, mix = 0, lowpassCutoff = 0;

    static Observed of (VorqAudioProcessor& p)
    {
        Observed o;
        {
            const juce::SpinLock::ScopedLockType lock (p.bandSnapshotLock);
            o.snapshot = p.bandSnapshot;
        }
        o.latency = p.getLatencySamples();
        o.dryDelay = p.dryDelayTarget.load();
        o.oversampling = p.engine.oversamplingIndex.load();
        o.highpassSlope = p.highpassSlopeIndex.load();
        o.drive = p.engine.driveAmount.load();
        o.inputGain = p.inputGainTarget.load();
        o.mix = p.mixTarget.load();
        o.lowpassCutoff = p.lowpassCutoffTarget.load();
        return o;
    }

    bool operator== (const Observed& other) const
    {
        if (snapshot.size() != other.snapshot.size())
            return false;
        for (int i = 0; i < snapshot.size(); ++i)
        {
            const auto& a = snapshot.getReference (i);
            const auto& b = other.snapshot.getReference (i);
            if (a.freq != b.freq || a.q != b.q || a.gain != b.gain || a.drive != b.drive || a.satType != b.satType)
                return false;
        }
        return latency == other.latency && dryDelay == other.dryDelay && oversampling == other.oversampling
            && highpassSlope == other.highpassSlope && drive == other.drive && inputGain == other.inputGain
            && mix == other.mix && lowpassCutoff == other.lowpassCutoff;
    }
};

// Host automation as JUCE's VST3 client delivers it: on the thread that runs
// the audio callback, just before a block. Whether or not another thread holds
// the band writer's turn and the latency lock, the listener returns at once,
// allocates nothing, and by the end of the next block the processor stands
// where a change from the message thread would have put it, with the same log line.
TEST (AudioThreadListener, NeverWaitsNorAllocatesAndCatchesUpByTheNextBlock)
{
    struct Case { const juce::ParameterID* id; float value; };
    const Case cases[] {
        { &ParamIDs::morph, 90.0f }, { &ParamIDs::gainScale, 2.0f }, { &ParamIDs::qScale, 1.5f },
        { &ParamIDs::driveScale, 1.0f }, { &ParamIDs::oversamplingFactor, 2.0f }, { &ParamIDs::oversamplingFactor, 0.0f },
        { &ParamIDs::inputGain, -6.0f }, { &ParamIDs::outputGain, 3.0f }, { &ParamIDs::mix, 40.0f },
        { &ParamIDs::highpassFreq, 120.0f }, { &ParamIDs::lowpassFreq, 9000.0f }, { &ParamIDs::highpassSlope, 3.0f },
        { &ParamIDs::lowpassSlope, 0.0f }, { &ParamIDs::bypass, 1.0f }, { &ParamIDs::delta, 1.0f },
        { &ParamIDs::scaleKey, 4.0f }, { &ParamIDs::scaleType, 2.0f },
    };

    for (const bool busy : { true, false })
    {
        for (const auto& c : cases)
        {
            const auto what = c.id->getParamID() + " = " + juce::String (c.value) + (busy ? ", writers busy" : ", writers idle");
            VorqAudioProcessorWrapper processor, reference;
            processor.prepareToPlay (48000.0, 256);
            reference.prepareToPlay (48000.0, 256);

            std::thread audio ([&]
            {
                juce::AudioBuffer<float> block (2, 256);
                juce::MidiBuffer midi;
                block.clear();
                processor.processBlock (block, midi);
                processor.getAndClearBackendLogs();

                auto* parameter = processor.parameterState.getParameter (c.id->getParamID());
                parameter->setValue (parameter->convertTo0to1 (c.value));

                std::unique_ptr<BusyWriters> writers (busy ? new BusyWriters (processor) : nullptr);
                int allocations = 0;
                {
                    const TestAllocations::CountingScope counter;
                    processor.parameterChanged (c.id->getParamID(), c.value);
                    allocations = counter.count();
                }
                if (writers != nullptr)
                {
                    EXPECT_TRUE (writers->finish()) << what << ": the listener waited for another thread";
                }
                EXPECT_EQ (allocations, 0) << what;

                block.clear();
                processor.processBlock (block, midi);
            });
            audio.join();

            reference.getAndClearBackendLogs();
            setPlain (reference, *c.id, c.value);
            EXPECT_EQ (processor.getAndClearBackendLogs(), reference.getAndClearBackendLogs()) << what;
            EXPECT_TRUE (Observed::of (processor) == Observed::of (reference)) << what;
        }
    }
}

// Lines queued on the audio thread and lines added elsewhere drain in the
// order the changes happened.
TEST (AudioThreadListener, QueuedLinesKeepTheirPlaceAmongOtherLines)
{
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 256);
    processor.getAndClearBackendLogs();

    const auto onAudioThread = [&] (const juce::ParameterID& id, float value)
    {
        std::thread ([&]
        {
            juce::AudioBuffer<float> block (2, 16);
            juce::MidiBuffer midi;
            block.clear();
            processor.processBlock (block, midi);
            processor.parameterChanged (id.getParamID(), value);
        }).join();
    };

    onAudioThread (ParamIDs::mix, 50.0f);
    processor.addBackendLog ("from the page");
    onAudioThread (ParamIDs::highpassSlope, 2.0f);
    onAudioThread (ParamIDs::delta, 0.0f);

    EXPECT_EQ (processor.getAndClearBackendLogs(),
               juce::StringArray ("Mix parameter changed: 50%", "from the page",
                                  "Highpass Slope parameter changed: 24 dB/oct", "Delta parameter changed: OFF"));
    EXPECT_TRUE (processor.getAndClearBackendLogs().isEmpty());
}

//==============================================================================
// Counts the host's latency notifications and, like some hosts, deactivates
// and re-prepares the plug-in from inside the first one.
struct ReentrantHost : juce::AudioProcessorListener
{
    explicit ReentrantHost (VorqAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ReentrantHost() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        ++latencyNotifications;
        told.add (processor.getLatencySamples());

        // The same thread taking the latency lock again would hang for good.
        if (! processor.latencyMutex.try_lock())
        {
            notifiedUnderLock = true;
            return;
        }
        processor.latencyMutex.unlock();

        if (reprepare)
        {
            reprepare = false;
            processor.releaseResources();
            processor.prepareToPlay (96000.0, 128);
            reprepared = true;
        }
    }

    VorqAudioProcessor& processor;
    int latencyNotifications = 0;
    juce::Array<int> told;
    bool notifiedUnderLock = false, reprepare = true, reprepared = false;
};

TEST (LatencyNotification, HostMayReprepareFromInsideItAndIsToldOncePerChange)
{
    if (! VORQ_EDITION_PRO)
        GTEST_SKIP() << "the Free edition has no latency";

    struct Case { const char* what; bool viaParameter; };
    for (const auto& c : { Case { "first preparation at 2x", false }, Case { "Oversampling set to 4x", true } })
    {
        VorqAudioProcessorWrapper processor;
        std::unique_ptr<ReentrantHost> host;
        if (c.viaParameter)
        {
            setPlain (processor, ParamIDs::oversamplingFactor, 0.0f);
            processor.prepareToPlay (48000.0, 256);
            host = std::make_unique<ReentrantHost> (processor);
            setPlain (processor, ParamIDs::oversamplingFactor, 2.0f);
        }
        else
        {
            setPlain (processor, ParamIDs::oversamplingFactor, 1.0f);
            host = std::make_unique<ReentrantHost> (processor);
            processor.prepareToPlay (48000.0, 256);
        }

        EXPECT_FALSE (host->notifiedUnderLock) << c.what;
        EXPECT_TRUE (host->reprepared) << c.what;
        EXPECT_EQ (host->latencyNotifications, 1) << c.what;
        ASSERT_EQ (host->told.size(), 1) << c.what;
        EXPECT_EQ (host->told[0], (int) processor.engine.getLatencyInSamples()) << c.what;
        EXPECT_GT (host->told[0], 0) << c.what;

        // Nothing changed: nothing to tell.
        processor.prepareToPlay (96000.0, 128);
        EXPECT_EQ (host->latencyNotifications, 1) << c.what;
    }
}

} // namespace
