/*
 * Reports the whole modulation setup and the live offsets to the page. getModulators copies the
 * four modulator lists out of the manager, then turns each entry into an object that begins with
 * id, kind and a bipolar flag, followed by its own settings and its target list. hasModulatorsFor
 * checks one target, and getModulationOffsets reads four atomic offsets without taking the
 * manager's lock.
 */
#include "editor/natives/ModulationListFunctions.h"

#include "core/VorqAudioProcessor.h"
#include "editor/natives/ModulationArguments.h"

#include <algorithm>

namespace Vorq
{

namespace
{
    using ModulationArguments::number;

    // Every element starts with its id, its kind and whether it swings both ways; only LFOs do.
    juce::DynamicObject* startElement (int id, ModulatorType type)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", id);
        object->setProperty ("type", static_cast<int> (type));
        // Only LFOs are marked bipolar; every other kind gets false.
        object->setProperty ("bipolar", type == ModulatorType::lfo);
        return object;
    }

    juce::var targetsToVar (const std::vector<ModulationTarget>& targets)
    {
        juce::Array<juce::var> array;
        // Room is reserved up front for one entry per target.
        array.ensureStorageAllocated (static_cast<int> (targets.size()));

        for (const auto& t : targets)
            array.add (ModulationArguments::makeObject ({ { "targetId", t.targetId }, { "depth", number (t.depth) } }));

        return array;
    }

    juce::var lfoToVar (const LfoInfo& info)
    {
        auto* object = startElement (info.id, ModulatorType::lfo);
        object->setProperty ("rate", number (info.rate));
        object->setProperty ("rateMode", info.rateMode);
        object->setProperty ("syncedNoteValue", info.syncedNoteValue);
        object->setProperty ("barCount", info.barCount);
        object->setProperty ("transportSync", info.transportSync);
        object->setProperty ("phaseOffset", number (info.phaseOffset));
        object->setProperty ("waveform", info.waveform);
        object->setProperty ("enabled", info.enabled);
        object->setProperty ("targets", targetsToVar (info.targets));
        return object;
    }

    juce::var envelopeFollowerToVar (const EnvelopeFollowerInfo& info)
    {
        auto* object = startElement (info.id, ModulatorType::envelopeFollower);
        object->setProperty ("attackMs", number (info.attackMs));
        object->setProperty ("releaseMs", number (info.releaseMs));
        object->setProperty ("sensitivity", number (info.sensitivity));
        object->setProperty ("detectionMode", info.detectionMode);
        object->setProperty ("enabled", info.enabled);
        object->setProperty ("audioSource", info.audioSource);
        object->setProperty ("filterEnabled", info.filterEnabled);
        object->setProperty ("filterType", info.filterType);
        object->setProperty ("filterFrequency", number (info.filterFrequency));
        object->setProperty ("targets", targetsToVar (info.targets));
        return object;
    }

    juce::var stepSequencerToVar (const StepSequencerInfo& info)
    {
        auto* object = startElement (info.id, ModulatorType::stepSequencer);
        // The raw stored count is reported even when the list below is cut to fit.
        object->setProperty ("stepCount", info.stepCount);
        object->setProperty ("glide", number (info.glide));
        object->setProperty ("syncedNoteValue", info.syncedNoteValue);
        object->setProperty ("transportSync", info.transportSync);
        object->setProperty ("enabled", info.enabled);

        // The page's count may be anything; never read past the 32 stored values.
        juce::Array<juce::var> steps;
        // A count of -3 lists no steps; a count above maximumStepCount lists only maximumStepCount
        // values.
        const auto listed = std::clamp (info.stepCount, 0, maximumStepCount);

        for (int i = 0; i < listed; ++i)
            steps.add (number (info.stepValues[static_cast<size_t> (i)]));

        object->setProperty ("stepValues", steps);
        object->setProperty ("targets", targetsToVar (info.targets));
        return object;
    }

    juce::var msegToVar (const MsegInfo& info)
    {
        auto* object = startElement (info.id, ModulatorType::mseg);
        object->setProperty ("durationMs", number (info.durationMs));
        object->setProperty ("syncedNoteValue", info.syncedNoteValue);
        object->setProperty ("tempoSync", info.tempoSync);
        object->setProperty ("transportSync", info.transportSync);
        object->setProperty ("loopMode", info.loopMode);
        object->setProperty ("enabled", info.enabled);

        juce::Array<juce::var> points;
        // Unlike the steps, every stored point is listed, in stored order.
        points.ensureStorageAllocated (static_cast<int> (info.points.size()));

        for (const auto& p : info.points)
            points.add (ModulationArguments::makeObject ({ { "time", number (p.time) },
                                                          { "value", number (p.value) },
                                                          { "curveType", p.curveType },
                                                          { "curveTension", number (p.curveTension) } }));

        object->setProperty ("points", points);
        object->setProperty ("targets", targetsToVar (info.targets));
        return object;
    }

    // Adds one object per info, built by the given writer, in the order of the list.
    template <typename Info, typename Write>
    void appendAll (juce::Array<juce::var>& into, const std::vector<Info>& infos, Write write)
    {
        for (const auto& info : infos)
            into.add (write (info));
    }
} // namespace

juce::var getModulators (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    // Four copies, each under its own short hold; the reply is built with the lock released.
    auto& manager = processor.modulationManager;
    // The four lists are copied one after another, so a change made between two copies can show in
    // one list and not in another.
    const auto lfos = manager.getLfos();
    const auto followers = manager.getEnvelopeFollowers();
    const auto sequencers = manager.getStepSequencers();
    const auto msegs = manager.getMsegs();

    juce::Array<juce::var> list;
    // Room is reserved for all four kinds together before any entry is added.
    list.ensureStorageAllocated (static_cast<int> (lfos.size() + followers.size() + sequencers.size() + msegs.size()));
    // The reply is grouped by kind, LFOs first, then followers, sequencers and MSEGs, whatever the
    // ids are.
    appendAll (list, lfos, lfoToVar);
    appendAll (list, followers, envelopeFollowerToVar);
    appendAll (list, sequencers, stepSequencerToVar);
    appendAll (list, msegs, msegToVar);
    return list;
}

juce::var hasModulatorsFor (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    // With no argument the morph target is checked.
    const auto targetId = args.isEmpty() ? juce::String ("morph") : ModulationArguments::textAt (args, 0);
    return processor.modulationManager.hasModulatorsFor (targetId);
}

juce::var getModulationOffsets (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    // Atomics, read one by one without the lock; the preset editor silences them all.
    const auto read = [&processor] (const std::atomic<float>& offset)
    {
        // While modulation is suspended, each offset reads 0 whatever it holds.
        return number (processor.modulationSuspended.load() ? 0.0f : offset.load());
    };

    const auto& manager = processor.modulationManager;
    return ModulationArguments::makeObject ({ { "morph", read (manager.morphOffset) },
                                              { "gain", read (manager.gainOffset) },
                                              { "q", read (manager.qOffset) },
                                              { "drive", read (manager.driveOffset) } });
}

} // namespace Vorq
