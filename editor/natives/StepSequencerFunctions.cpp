/*
 * Turns the page's step sequencer calls into calls on processor.modulationManager. Each handler
 * checks the argument count, reads the arguments by position through ModulationArguments, then
 * calls the manager. Adds and target adds that the manager refuses are logged through
 * ModulationRefusals and answered with false. Reads go through the manager's withStepSequencer
 * holds and give zeros for an unknown id.
 */
#include "editor/natives/StepSequencerFunctions.h"

#include "core/VorqAudioProcessor.h"
#include "editor/natives/ModulationArguments.h"
#include "editor/natives/ModulationRefusals.h"

namespace Vorq
{

using namespace ModulationArguments;

juce::var addStepSequencer (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    const auto id = processor.modulationManager.addStepSequencer();
    // An empty result means the maximumStepSequencers limit was reached, and the page gets false
    // instead of an id.
    if (! id)
    {
        processor.addBackendLog (ModulationRefusals::modulatorLine ("step sequencer", ModulationManager::maximumStepSequencers));
        return false;
    }

    processor.addBackendLog ("Added step sequencer with id: " + juce::String (*id));
    return *id;
}

juce::var removeStepSequencer (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 1)
        return false;

    // Nothing the manager returns is checked, so any id is logged and answered with true.
    const auto id = integerAt (args, 0);
    processor.modulationManager.removeStepSequencer (id);
    processor.addBackendLog ("Removed step sequencer with id: " + juce::String (id));
    return true;
}

juce::var setStepSequencerConfig (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 6)
        return false;

    // The six arguments pass through by position and must match setStepSequencerConfig's parameter
    // order.
    processor.modulationManager.setStepSequencerConfig (integerAt (args, 0), integerAt (args, 1), floatAt (args, 2),
                                                        integerAt (args, 3), flagAt (args, 4), flagAt (args, 5));
    return true;
}

juce::var setStepSequencerStepValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 3)
        return false;

    processor.modulationManager.setStepSequencerStepValue (integerAt (args, 0), integerAt (args, 1), floatAt (args, 2));
    return true;
}

juce::var getStepSequencerStepValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    // Too few arguments give 0.5 rather than false, so the page always gets a number back.
    if (args.size() < 2)
        return 0.5;

    return number (processor.modulationManager.getStepSequencerStepValue (integerAt (args, 0), integerAt (args, 1)));
}

juce::var addStepSequencerTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 3)
        return false;

    const auto id = integerAt (args, 0);
    const auto targetId = textAt (args, 1);
    // Any false reply is logged with the limit text; success logs nothing.
    if (! processor.modulationManager.addStepSequencerTarget (id, targetId, floatAt (args, 2)))
    {
        processor.addBackendLog (ModulationRefusals::targetLine (targetId, "step sequencer", id));
        return false;
    }

    return true;
}

juce::var removeStepSequencerTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 2)
        return false;

    processor.modulationManager.removeStepSequencerTarget (integerAt (args, 0), textAt (args, 1));
    return true;
}

juce::var setStepSequencerTargetDepth (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 3)
        return false;

    processor.modulationManager.setStepSequencerTargetDepth (integerAt (args, 0), textAt (args, 1), floatAt (args, 2));
    return true;
}

juce::var getStepSequencerValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 1)
        return {};

    // Three holds, so the fields may come from neighbouring control ticks.
    const auto id = integerAt (args, 0);
    const auto& manager = processor.modulationManager;
    const auto value = manager.withStepSequencer (id, [] (const StepSequencerModulator* s)
    {
        // A disabled sequencer reports value 0, while its step and phase are still read.
        return s != nullptr && s->engine.getSettings().enabled ? s->engine.getValue() : 0.0f;
    });
    const auto currentStep = manager.withStepSequencer (id, [] (const StepSequencerModulator* s)
    {
        return s != nullptr ? s->engine.getCurrentStep() : 0;
    });
    // currentStep and stepPhase come from separate holds, so the phase can belong to a later step
    // than the one reported.
    const auto stepPhase = manager.withStepSequencer (id, [] (const StepSequencerModulator* s)
    {
        return s != nullptr ? s->engine.getStepPhase() : 0.0f;
    });
    // An unknown id gives value 0, currentStep 0 and stepPhase 0.
    return makeObject ({ { "value", number (value) }, { "currentStep", currentStep }, { "stepPhase", number (stepPhase) } });
}

} // namespace Vorq
