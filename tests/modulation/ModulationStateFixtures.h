#pragma once

#include "modulation/ModulationManager.h"

#include <functional>
#include <vector>

// Modulation states built to the limits, for the tests of every layer that reads one.
namespace Vorq::ModulationStateFixtures
{

// Each kind's key with its limit.
struct KindLimit { const char* key; const char* name; int limit; };
inline const KindLimit kindLimits[] = { { "lfos", "LFOs", ModulationManager::maximumLfos },
                                        { "envelopeFollowers", "envelope followers", ModulationManager::maximumEnvelopeFollowers },
                                        { "stepSequencers", "step sequencers", ModulationManager::maximumStepSequencers },
                                        { "msegs", "MSEGs", ModulationManager::maximumMsegs } };

// A state with count (kind's limit) modulators of each kind, each with targetsEach targets, but
// firstTargets on the first modulator of the kind named firstOf. Ids count up from 1.
inline juce::var stateOfSize (const std::function<int (const KindLimit&)>& count, int targetsEach,
                              const juce::String& firstOf = {}, int firstTargets = 0)
{
    auto* root = new juce::DynamicObject();
    int id = 0;

    for (const auto& kind : kindLimits)
    {
        juce::Array<juce::var> list;

        for (int i = 0; i < count (kind); ++i)
        {
            const auto numTargets = i == 0 && firstOf == kind.key ? firstTargets : targetsEach;
            juce::Array<juce::var> targets;
            for (int t = 0; t < numTargets; ++t)
            {
                auto* target = new juce::DynamicObject();
                target->setProperty ("targetId", t == 0 ? juce::String ("morph") : "other" + juce::String (t));
                target->setProperty ("depth", 1.0e300); // held at the float range
                targets.add (juce::var (target));
            }

            auto* modulator = new juce::DynamicObject();
            modulator->setProperty ("id", ++id);
            modulator->setProperty ("enabled", true);
            modulator->setProperty ("targets", targets);
            list.add (juce::var (modulator));
            list.add (juce::var (7)); // not an object: skipped, and not counted
        }

        root->setProperty (kind.key, list);
    }

    return root;
}

inline int atTheLimit (const KindLimit& kind) { return kind.limit; }

// One boundary of the limits: every kind at its limit with one target each, but one kind's
// count or the targets of its first modulator moved by -1, 0 or +1; the refusal it must give
// (empty when it restores) and how many modulators of that kind it restores.
struct Boundary
{
    juce::String what;
    juce::var state;
    juce::String refusal;
    const KindLimit* kind;
    int restoredOfKind;
    int restoredTargetsOfFirst;
};

inline std::vector<Boundary> limitBoundaries()
{
    constexpr int targetLimit = ModulationManager::maximumTargetsPerModulator;
    std::vector<Boundary> boundaries;

    for (const auto& kind : kindLimits)
    {
        for (const int delta : { -1, 0, 1 })
        {
            const int count = kind.limit + delta;
            const auto over = delta > 0;
            boundaries.push_back ({ juce::String (count) + " " + kind.name,
                                    stateOfSize ([&] (const KindLimit& k) { return &k == &kind ? count : k.limit; }, 1),
                                    over ? juce::String (count) + " " + kind.name + ", at most " + juce::String (kind.limit) : juce::String(),
                                    &kind, over ? 0 : count, over ? 0 : 1 });

            const int targets = targetLimit + delta;
            boundaries.push_back ({ juce::String (kind.name) + " with " + juce::String (targets) + " targets",
                                    stateOfSize (atTheLimit, 1, kind.key, targets),
                                    over ? juce::String (kind.name) + " with " + juce::String (targets) + " targets, at most "
                                               + juce::String (targetLimit) + " each"
                                         : juce::String(),
                                    &kind, over ? 0 : kind.limit, over ? 0 : targets });
        }
    }

    return boundaries;
}

} // namespace Vorq::ModulationStateFixtures
