/*
 * Answers the page's envelope-follower calls by reading the argument list with the
 * ModulationArguments helpers and calling the processor's modulation manager. Adds and target adds
 * log a refusal line and reply false when the manager declines; removes and setters reply true
 * once the argument count is met. The value getter reads the follower through the manager's own
 * access function.
 */
#include "editor/natives/EnvelopeFollowerFunctions.h"

#include "core/VorqAudioProcessor.h"
#include "editor/natives/ModulationArguments.h"
#include "editor/natives/ModulationRefusals.h"

namespace Vorq
{

using namespace ModulationArguments;

// Takes no arguments. An empty id from the manager means no follower was added; the log line names
// the maximum count.
juce::var addEnvelopeFollower (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    const auto id = processor.modulationManager.addEnvelopeFollower();
    if (! id)
    {
        processor.addBackendLog (ModulationRefusals::modulatorLine ("envelope follower", ModulationManager::maximumEnvelopeFollowers));
        // The page gets false instead of an id, so it can tell a refusal from any id.
        return false;
    }

    processor.addBackendLog ("Added envelope follower with id: " + juce::String (*id));
    return *id;
}

juce::var removeEnvelopeFollower (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 1)
        return false;

    // Removing an id the manager does not know is still logged and replied true.
    const auto id = integerAt (args, 0);
    processor.modulationManager.removeEnvelopeFollower (id);
    processor.addBackendLog ("Removed envelope follower with id: " + juce::String (id));
    return true;
}

juce::var setEnvelopeFollowerConfig (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 6)
        return false;

    // The four trailing settings take their defaults when the list stops short of them, also
    // replacing what the follower had before.
    const auto count = args.size();
    // With exactly seven arguments, for example, the audio source comes from index 6 while the
    // filter is switched off, set to high-pass and placed at 100 Hz.
    const auto audioSource = count > 6 ? integerAt (args, 6) : static_cast<int> (EnvelopeAudioSource::mainInput);
    const auto filterEnabled = count > 7 ? flagAt (args, 7) : false;
    const auto filterType = count > 8 ? integerAt (args, 8) : static_cast<int> (EnvelopeFilterType::highPass);
    const auto filterFrequency = count > 9 ? floatAt (args, 9) : 100.0f;

    processor.modulationManager.setEnvelopeFollowerConfig (integerAt (args, 0), floatAt (args, 1), floatAt (args, 2),
                                                           floatAt (args, 3), integerAt (args, 4), flagAt (args, 5),
                                                           audioSource, filterEnabled, filterType, filterFrequency);
    return true;
}

juce::var addEnvelopeFollowerTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 3)
        return false;

    const auto id = integerAt (args, 0);
    const auto targetId = textAt (args, 1);
    // The depth at index 2 is only read here; a refused target is logged with its id and the
    // follower's id.
    if (! processor.modulationManager.addEnvelopeFollowerTarget (id, targetId, floatAt (args, 2)))
    {
        processor.addBackendLog (ModulationRefusals::targetLine (targetId, "envelope follower", id));
        return false;
    }

    processor.addBackendLog ("Added envelope follower target: " + targetId + " to id: " + juce::String (id));
    return true;
}

juce::var removeEnvelopeFollowerTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 2)
        return false;

    const auto id = integerAt (args, 0);
    const auto targetId = textAt (args, 1);
    processor.modulationManager.removeEnvelopeFollowerTarget (id, targetId);
    processor.addBackendLog ("Removed envelope follower target: " + targetId + " from id: " + juce::String (id));
    return true;
}

juce::var setEnvelopeFollowerTargetDepth (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 3)
        return false;

    // No result is checked: the reply is true whenever three arguments arrive.
    processor.modulationManager.setEnvelopeFollowerTargetDepth (integerAt (args, 0), textAt (args, 1),
                                                                floatAt (args, 2));
    return true;
}

juce::var getEnvelopeFollowerValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 1)
        return {};

    // Two holds: the audio thread may store a new level between them. "value" is what modulates
    // (nothing while disabled); "envelope" is the level as the follower holds it.
    const auto id = integerAt (args, 0);
    const auto& manager = processor.modulationManager;
    const auto value = manager.withEnvelopeFollower (id, [] (const EnvelopeFollowerModulator* f)
    {
        // A missing follower gives 0 for both values, the same as a silent one.
        return f != nullptr && f->engine.getSettings().enabled ? f->engine.getValue() : 0.0f;
    });
    const auto envelope = manager.withEnvelopeFollower (id, [] (const EnvelopeFollowerModulator* f)
    {
        return f != nullptr ? f->engine.getValue() : 0.0f;
    });
    return makeObject ({ { "value", number (value) }, { "envelope", number (envelope) } });
}

juce::var getSidechainStatus (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    // The bus layout as JUCE keeps it; a disabled bus has no channels.
    const auto* sideChain = processor.getBusCount (true) > 1 ? processor.getBus (true, 1) : nullptr;
    return makeObject ({ { "connected", sideChain != nullptr && sideChain->isEnabled() } });
}

} // namespace Vorq
