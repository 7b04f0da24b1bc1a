#include "modulation/ModulationManager.h"

#include "modulation/ModulationStateKeys.h"
#include "modulation/ModulationStateLimits.h"
#include "modulation/ModulationStateScan.h"
#include "modulation/VarConversion.h"
#include "text/JsonInputGuard.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

namespace Vorq
{

namespace
{
    namespace Keys = ModulationStateKeys;
    using namespace VarConversion;

    juce::var number (float x) { return static_cast<double> (x); }

    juce::var targetsToVar (const std::vector<ModulationTarget>& targets)
    {
        juce::Array<juce::var> array;
        array.ensureStorageAllocated (static_cast<int> (targets.size()));

        for (const auto& t : targets)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty (Keys::targetId, t.targetId);
            object->setProperty (Keys::depth, number (t.depth));
            array.add (juce::var (object));
        }

        return array;
    }

    juce::var lfoToVar (const LfoInfo& info)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty (Keys::id, info.id);
        object->setProperty (Keys::rate, number (info.rate));
        object->setProperty (Keys::rateMode, info.rateMode);
        object->setProperty (Keys::syncedNoteValue, info.syncedNoteValue);
        object->setProperty (Keys::transportSync, info.transportSync);
        object->setProperty (Keys::waveform, info.waveform);
        object->setProperty (Keys::enabled, info.enabled);
        object->setProperty (Keys::targets, targetsToVar (info.targets));
        // Last, so every key of the older form keeps its place.
        object->setProperty (Keys::barCount, info.barCount);
        object->setProperty (Keys::phaseOffset, number (info.phaseOffset));
        return object;
    }

    juce::var envelopeFollowerToVar (const EnvelopeFollowerInfo& info)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty (Keys::id, info.id);
        object->setProperty (Keys::attackMs, number (info.attackMs));
        object->setProperty (Keys::releaseMs, number (info.releaseMs));
        object->setProperty (Keys::sensitivity, number (info.sensitivity));
        object->setProperty (Keys::detectionMode, info.detectionMode);
        object->setProperty (Keys::enabled, info.enabled);
        object->setProperty (Keys::audioSource, info.audioSource);
        object->setProperty (Keys::filterEnabled, info.filterEnabled);
        object->setProperty (Keys::filterType, info.filterType);
        object->setProperty (Keys::filterFrequency, number (info.filterFrequency));
        object->setProperty (Keys::targets, targetsToVar (info.targets));
        return object;
    }

    juce::var stepSequencerToVar (const StepSequencerInfo& info)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty (Keys::id, info.id);
        object->setProperty (Keys::stepCount, info.stepCount);
        object->setProperty (Keys::glide, number (info.glide));
        object->setProperty (Keys::syncedNoteValue, info.syncedNoteValue);
        object->setProperty (Keys::transportSync, info.transportSync);
        object->setProperty (Keys::enabled, info.enabled);

        // Never past the 32 stored values, whatever the step count says.
        juce::Array<juce::var> steps;
        const auto written = std::clamp (info.stepCount, 0, maximumStepCount);
        for (int i = 0; i < written; ++i)
            steps.add (number (info.stepValues[static_cast<size_t> (i)]));

        object->setProperty (Keys::stepValues, steps);
        object->setProperty (Keys::targets, targetsToVar (info.targets));
        return object;
    }

    juce::var msegToVar (const MsegInfo& info)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty (Keys::id, info.id);
        object->setProperty (Keys::durationMs, number (info.durationMs));
        object->setProperty (Keys::syncedNoteValue, info.syncedNoteValue);
        object->setProperty (Keys::tempoSync, info.tempoSync);
        object->setProperty (Keys::transportSync, info.transportSync);
        object->setProperty (Keys::loopMode, info.loopMode);
        object->setProperty (Keys::enabled, info.enabled);

        juce::Array<juce::var> points;
        for (const auto& p : info.points)
        {
            auto* point = new juce::DynamicObject();
            point->setProperty (Keys::time, number (p.time));
            point->setProperty (Keys::value, number (p.value));
            point->setProperty (Keys::curveType, p.curveType);
            point->setProperty (Keys::curveTension, number (p.curveTension));
            points.add (juce::var (point));
        }

        object->setProperty (Keys::points, points);
        object->setProperty (Keys::targets, targetsToVar (info.targets));
        return object;
    }

    template <typename Info, typename Write>
    juce::var listToVar (const std::vector<Info>& infos, Write write)
    {
        juce::Array<juce::var> array;
        array.ensureStorageAllocated (static_cast<int> (infos.size()));

        for (const auto& info : infos)
            array.add (write (info));

        return array;
    }

    // juce::var counts arrays as objects too; a modulator, target or point has to be a real one.
    bool isPlainObject (const juce::var& v) noexcept
    {
        return v.getDynamicObject() != nullptr;
    }

    // Walks the objects of an array, at most limit of them.
    template <typename Fn>
    void forEachObject (const juce::var& array, int limit, Fn&& fn)
    {
        const auto* elements = array.getArray();
        if (elements == nullptr)
            return;

        int taken = 0;
        for (const auto& element : *elements)
        {
            if (taken >= limit)
                return;

            if (isPlainObject (element))
            {
                fn (element);
                ++taken;
            }
        }
    }

    void raiseHighest (int& highestId, int id) noexcept
    {
        highestId = std::max (highestId, id);
    }

    // Ids in use over the four lists, for a fresh id when none above the highest is left.
    template <typename... Lists>
    std::vector<int> idsOf (const Lists&... lists)
    {
        std::vector<int> ids;
        (ids.reserve (ids.size() + lists.size()), ...);
        ((std::transform (lists.begin(), lists.end(), std::back_inserter (ids), [] (const auto& r) { return r.info.id; })), ...);
        return ids;
    }

    // An id no modulator holds: the next above the highest, as an add takes it, or at the top of
    // the range the lowest positive one free (at most 50 are in use).
    int takeFreshId (int& highestId, std::vector<int>& inUse)
    {
        auto id = 1;

        if (highestId < INT_MAX)
            id = ++highestId;
        else
            while (std::find (inUse.begin(), inUse.end(), id) != inUse.end())
                ++id;

        inUse.push_back (id);
        return id;
    }

    // The functions reach a modulator by kind and id, the first match only: a state holding one
    // id twice within a kind (edited by hand, damaged) would leave the later ones out of reach.
    // Each repeat takes a fresh id; one id across kinds is kept, each kind has its own functions.
    template <typename List>
    void giveRepeatsFreshIds (List& list, int& highestId, std::vector<int>& inUse)
    {
        for (auto record = list.begin(); record != list.end(); ++record)
            if (std::any_of (list.begin(), record, [&] (const auto& earlier) { return earlier.info.id == record->info.id; }))
                record->info.id = takeFreshId (highestId, inUse);
    }

    int countObjects (const juce::var& array) noexcept
    {
        const auto* elements = array.getArray();
        if (elements == nullptr)
            return 0;

        return static_cast<int> (std::count_if (elements->begin(), elements->end(), isPlainObject));
    }

    // The targets a modulator object restores to: its "targets" objects, or the older single one.
    int countTargets (const juce::var& modulator)
    {
        const auto& list = modulator[Keys::targets];

        if (list.isArray())
            return countObjects (list);

        return modulator.hasProperty (Keys::targetId) && modulator[Keys::targetId].toString().isNotEmpty() ? 1 : 0;
    }
} // namespace

//==================================================================================================
juce::var ModulationManager::toVar() const
{
    std::vector<LfoInfo> lfoInfos;
    std::vector<EnvelopeFollowerInfo> followerInfos;
    std::vector<StepSequencerInfo> sequencerInfos;
    std::vector<MsegInfo> msegInfos;

    // One consistent copy under one hold; the object itself is built after the lock is released,
    // so the audio thread waits only for the copy.
    {
        const ScopedLock sl (lock);

        for (const auto& r : lfos)              lfoInfos.push_back (r.info);
        for (const auto& r : envelopeFollowers) followerInfos.push_back (r.info);
        for (const auto& r : stepSequencers)    sequencerInfos.push_back (r.info);
        for (const auto& r : msegs)             msegInfos.push_back (r.info);
    }

    auto* root = new juce::DynamicObject();
    root->setProperty (Keys::lfos, listToVar (lfoInfos, lfoToVar));
    root->setProperty (Keys::envelopeFollowers, listToVar (followerInfos, envelopeFollowerToVar));
    root->setProperty (Keys::stepSequencers, listToVar (sequencerInfos, stepSequencerToVar));
    root->setProperty (Keys::msegs, listToVar (msegInfos, msegToVar));
    return root;
}

//==================================================================================================
std::vector<ModulationTarget> ModulationManager::targetsFromVar (const juce::var& modulator)
{
    std::vector<ModulationTarget> targets;
    const auto& list = modulator[Keys::targets];

    if (list.isArray())
    {
        forEachObject (list, maximumTargetsPerModulator, [&] (const juce::var& t)
        {
            targets.push_back ({ t[Keys::targetId].toString(), toFloat (t[Keys::depth]) });
        });
    }
    else if (modulator.hasProperty (Keys::targetId))
    {
        // The older single-target form.
        auto targetId = modulator[Keys::targetId].toString();
        if (targetId.isNotEmpty())
            targets.push_back ({ std::move (targetId), toFloat (modulator[Keys::depth]) });
    }

    return targets;
}

void ModulationManager::restoreLfos (const juce::var& array, std::vector<LfoModulator>& into, int& highestId)
{
    forEachObject (array, maximumLfos, [&] (const juce::var& o)
    {
        LfoInfo info;
        info.id = toInt (o[Keys::id]);
        info.rate = toFloat (o[Keys::rate]);
        info.rateMode = intOr (o, Keys::rateMode, 0);
        info.syncedNoteValue = intOr (o, Keys::syncedNoteValue, 3);
        info.transportSync = boolOr (o, Keys::transportSync, false);
        info.waveform = toInt (o[Keys::waveform]);
        info.enabled = toBool (o[Keys::enabled]);
        // A state saved before these were kept plays as it did then: one bar, no offset.
        info.barCount = intOr (o, Keys::barCount, 1);
        info.phaseOffset = floatOr (o, Keys::phaseOffset, 0.0f);
        info.targets = targetsFromVar (o);

        raiseHighest (highestId, info.id);
        into.push_back (LfoModulator::fromInfo (std::move (info)));
    });
}

void ModulationManager::restoreEnvelopeFollowers (const juce::var& array,
                                                  std::vector<EnvelopeFollowerModulator>& into, int& highestId,
                                                  double rate, int size)
{
    forEachObject (array, maximumEnvelopeFollowers, [&] (const juce::var& o)
    {
        EnvelopeFollowerInfo info;
        info.id = toInt (o[Keys::id]);
        info.attackMs = toFloat (o[Keys::attackMs]);
        info.releaseMs = toFloat (o[Keys::releaseMs]);
        info.sensitivity = toFloat (o[Keys::sensitivity]);
        info.detectionMode = toInt (o[Keys::detectionMode]);
        info.enabled = toBool (o[Keys::enabled]);
        info.audioSource = intOr (o, Keys::audioSource, 0);
        info.filterEnabled = boolOr (o, Keys::filterEnabled, false);
        info.filterType = intOr (o, Keys::filterType, 0);
        info.filterFrequency = floatOr (o, Keys::filterFrequency, 100.0f);
        info.targets = targetsFromVar (o);

        raiseHighest (highestId, info.id);
        into.push_back (EnvelopeFollowerModulator::fromInfo (std::move (info), rate, size));
    });
}

void ModulationManager::restoreStepSequencers (const juce::var& array, std::vector<StepSequencerModulator>& into,
                                               int& highestId)
{
    forEachObject (array, maximumStepSequencers, [&] (const juce::var& o)
    {
        StepSequencerInfo info;
        info.id = toInt (o[Keys::id]);
        info.stepCount = toInt (o[Keys::stepCount]);
        info.glide = toFloat (o[Keys::glide]);
        info.syncedNoteValue = toInt (o[Keys::syncedNoteValue]);
        info.transportSync = toBool (o[Keys::transportSync]);
        info.enabled = toBool (o[Keys::enabled]);
        info.stepValues = makeDefaultStepValues();

        if (const auto* steps = o[Keys::stepValues].getArray())
        {
            const auto count = std::min (steps->size(), maximumStepCount);
            for (int i = 0; i < count; ++i)
                info.stepValues[static_cast<size_t> (i)] = toFloat (steps->getReference (i));
        }

        info.targets = targetsFromVar (o);

        raiseHighest (highestId, info.id);
        into.push_back (StepSequencerModulator::fromInfo (std::move (info)));
    });
}

void ModulationManager::restoreMsegs (const juce::var& array, std::vector<MsegModulator>& into, int& highestId)
{
    forEachObject (array, maximumMsegs, [&] (const juce::var& o)
    {
        MsegInfo info;
        info.id = toInt (o[Keys::id]);
        info.durationMs = toFloat (o[Keys::durationMs]);
        info.syncedNoteValue = toInt (o[Keys::syncedNoteValue]);
        info.tempoSync = toBool (o[Keys::tempoSync]);
        info.transportSync = toBool (o[Keys::transportSync]);
        info.loopMode = toInt (o[Keys::loopMode]);
        info.enabled = toBool (o[Keys::enabled]);
        info.points.clear();

        forEachObject (o[Keys::points], maximumMsegPoints, [&] (const juce::var& p)
        {
            info.points.push_back ({ toFloat (p[Keys::time]), toFloat (p[Keys::value]), toInt (p[Keys::curveType]),
                                     toFloat (p[Keys::curveTension]) });
        });

        info.targets = targetsFromVar (o);

        raiseHighest (highestId, info.id);
        into.push_back (MsegModulator::fromInfo (std::move (info)));
    });
}

juce::String ModulationManager::checkLimits (const juce::var& state)
{
    using ModulationStateLimits::Kind;

    auto check = [] (const juce::var& array, const Kind& kind) -> juce::String
    {
        if (const auto count = countObjects (array); count > kind.limit)
            return ModulationStateLimits::tooMany (kind, count);

        juce::String refusal;
        forEachObject (array, kind.limit, [&] (const juce::var& modulator)
        {
            if (const auto count = countTargets (modulator); refusal.isEmpty() && count > maximumTargetsPerModulator)
                refusal = ModulationStateLimits::tooManyTargets (kind, count);
        });
        return refusal;
    };

    if (isPlainObject (state))
    {
        for (const auto& kind : ModulationStateLimits::kinds)
            if (const auto& array = state[kind.key]; array.isArray())
                if (auto refusal = check (array, kind); refusal.isNotEmpty())
                    return refusal;
    }
    else if (state.isArray())
    {
        return check (state, ModulationStateLimits::kinds[0]);
    }

    return {};
}

ModulationManager::Restore ModulationManager::refuse (const juce::String& reason)
{
    // Never half a state, nor the session before it beside the rest of the new one: a state
    // refused restores no modulators at all.
    fromVar (juce::var());
    return { false, "Refused modulation state: " + reason };
}

ModulationManager::Restore ModulationManager::fromText (const juce::String& jsonText)
{
    // A project saved before modulation existed has none: the modulators of the one open
    // before must not go on moving it.
    if (jsonText.isEmpty())
        return fromVar ({});

    // JUCE's parser recurses per nesting level and overflows on very long numbers: such text
    // restores nothing.
    if (! JsonInputGuard::isSafeToParse (jsonText))
        return fromVar ({});

    // Counted before anything is built: a state past the limits costs no more than reading it.
    if (const auto refusal = ModulationStateScan::refusalOf (jsonText); refusal.isNotEmpty())
        return refuse (refusal);

    return fromVar (juce::JSON::parse (jsonText));
}

ModulationManager::Restore ModulationManager::fromVar (const juce::var& state)
{
    if (auto refusal = checkLimits (state); refusal.isNotEmpty())
        return refuse (refusal);

    // The new lists are built before the lock is taken, with the rate and block size of the
    // moment; the audio thread then waits only for the exchange.
    double rate = 0.0;
    int size = 0;
    {
        const ScopedLock sl (lock);
        rate = sampleRate;
        size = blockSize;
    }

    std::vector<LfoModulator> newLfos;
    std::vector<EnvelopeFollowerModulator> newFollowers;
    std::vector<StepSequencerModulator> newSequencers;
    std::vector<MsegModulator> newMsegs;
    int highestId = 0;

    try
    {
        // Room for the page's adds after the restore, as the constructor gives.
        reserveRoom (newLfos, newFollowers, newSequencers, newMsegs);

        if (isPlainObject (state))
        {
            if (const auto& a = state[Keys::lfos]; a.isArray())
                restoreLfos (a, newLfos, highestId);

            if (const auto& a = state[Keys::envelopeFollowers]; a.isArray())
                restoreEnvelopeFollowers (a, newFollowers, highestId, rate, size);

            if (const auto& a = state[Keys::stepSequencers]; a.isArray())
                restoreStepSequencers (a, newSequencers, highestId);

            if (const auto& a = state[Keys::msegs]; a.isArray())
                restoreMsegs (a, newMsegs, highestId);
        }
        else if (state.isArray())
        {
            restoreLfos (state, newLfos, highestId);
        }

        auto inUse = idsOf (newLfos, newFollowers, newSequencers, newMsegs);
        giveRepeatsFreshIds (newLfos, highestId, inUse);
        giveRepeatsFreshIds (newFollowers, highestId, inUse);
        giveRepeatsFreshIds (newSequencers, highestId, inUse);
        giveRepeatsFreshIds (newMsegs, highestId, inUse);
    }
    catch (...)
    {
        // Only running out of memory can get here: restore nothing rather than half a state.
        newLfos.clear();
        newFollowers.clear();
        newSequencers.clear();
        newMsegs.clear();
        highestId = 0;
    }

    {
        const ScopedLock sl (lock);

        // A preparation between the build and here changed the rate: the followers follow it.
        if (rate != sampleRate || size != blockSize)
            for (auto& follower : newFollowers)
                follower.engine.prepare (sampleRate, blockSize);

        std::swap (lfos, newLfos);
        std::swap (envelopeFollowers, newFollowers);
        std::swap (stepSequencers, newSequencers);
        std::swap (msegs, newMsegs);
        nextId = highestId < INT_MAX ? highestId + 1 : INT_MAX;
    }

    // The old modulators are released here, outside the lock: MSEGs first, then step sequencers,
    // envelope followers and LFOs.
    newMsegs.clear();
    newSequencers.clear();
    newFollowers.clear();
    newLfos.clear();
    return {};
}

} // namespace Vorq
