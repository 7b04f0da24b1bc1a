/*
 * Answers the page's LFO calls, which it names "modulator", by reading the argument list with the
 * ModulationArguments helpers and calling the processor's modulation manager. Adds log a refusal
 * and reply false when the manager declines; removes and setters reply true once the argument
 * count is met and log nothing on failure. The live getter reads the LFO through the manager's own
 * access function.
 */
#include "editor/natives/LfoFunctions.h"

#include "core/VorqAudioProcessor.h"
#include "editor/natives/ModulationArguments.h"
#include "editor/natives/ModulationRefusals.h"

namespace Vorq
{

using namespace ModulationArguments;

juce::var addModulator (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    const auto id = processor.modulationManager.addLfo();
    if (! id)
    {
        // The refusal line names the maximum LFO count.
        processor.addBackendLog (ModulationRefusals::modulatorLine ("modulator", ModulationManager::maximumLfos));
        return false;
    }

    processor.addBackendLog ("Added modulator with id: " + juce::String (*id));
    return *id;
}

juce::var removeModulator (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 1)
        return false;

    const auto id = integerAt (args, 0);
    // An unknown id is still logged and replied true.
    processor.modulationManager.removeLfo (id);
    processor.addBackendLog ("Removed modulator with id: " + juce::String (id));
    return true;
}

juce::var setModulatorConfig (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 9)
        return false;

    // Nine values passed in the order the page sends them, each converted by its helper; nothing
    // past index 8 is read.
    processor.modulationManager.setLfoConfig (integerAt (args, 0), floatAt (args, 1), integerAt (args, 2),
                                              integerAt (args, 3), integerAt (args, 4), flagAt (args, 5),
                                              floatAt (args, 6), integerAt (args, 7), flagAt (args, 8));
    return true;
}

juce::var addModulatorTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 2)
        return false;

    const auto id = integerAt (args, 0);
    const auto targetId = textAt (args, 1);
    // With only an id and a target, the depth starts at 0.5.
    const auto depth = args.size() >= 3 ? floatAt (args, 2) : 0.5f;
    // A target the manager declines is logged with its id and replied false.
    if (! processor.modulationManager.addLfoTarget (id, targetId, depth))
    {
        processor.addBackendLog (ModulationRefusals::targetLine (targetId, "modulator", id));
        return false;
    }

    processor.addBackendLog ("Added target " + targetId + " to modulator " + juce::String (id));
    return true;
}

juce::var removeModulatorTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 2)
        return false;

    const auto id = integerAt (args, 0);
    const auto targetId = textAt (args, 1);
    processor.modulationManager.removeLfoTarget (id, targetId);
    processor.addBackendLog ("Removed target " + targetId + " from modulator " + juce::String (id));
    return true;
}

juce::var setModulatorTargetDepth (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 3)
        return false;

    // Reply true whether or not the manager found the LFO or the target.
    processor.modulationManager.setLfoTargetDepth (integerAt (args, 0), textAt (args, 1), floatAt (args, 2));
    return true;
}

juce::var getModulatorLfoValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 1)
        return {};

    // Two holds: the control tick may fall between them. The LFO's value is replied whatever its
    // enabled flag says.
    const auto id = integerAt (args, 0);
    const auto& manager = processor.modulationManager;
    // A missing LFO gives 0 for both the value and the phase.
    const auto value = manager.withLfo (id, [] (const LfoModulator* lfo) { return lfo != nullptr ? lfo->engine.getValue() : 0.0f; });
    const auto phase = manager.withLfo (id, [] (const LfoModulator* lfo) { return lfo != nullptr ? lfo->engine.getPhase() : 0.0f; });
    return makeObject ({ { "value", number (value) }, { "phase", number (phase) } });
}

} // namespace Vorq
