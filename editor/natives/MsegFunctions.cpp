/*
 * Turns the page's MSEG calls into calls on processor.modulationManager. Each handler checks that
 * enough arguments came, reads them by position through the ModulationArguments helpers and
 * forwards them. A short argument list gets false, or an empty var from getMSEGValue, before the
 * manager is touched. Refused adds and refused target adds are logged through ModulationRefusals
 * and answered with false. Point lists are turned into MsegPoint values here, so the manager
 * receives plain data.
 */
#include "editor/natives/MsegFunctions.h"

#include "core/VorqAudioProcessor.h"
#include "editor/natives/ModulationArguments.h"
#include "editor/natives/ModulationRefusals.h"

#include <algorithm>

namespace Vorq
{

using namespace ModulationArguments;

namespace
{
    // The page's point list, parsed before the lock is taken. Anything but an array is an empty
    // list; elements that are not objects are skipped; a missing key reads as 0. Nothing is
    // clamped here. Parsing stops where the manager would cut the list anyway.
    std::vector<MsegPoint> pointsFromVar (const juce::var& list)
    {
        std::vector<MsegPoint> points;
        const auto* elements = list.getArray();

        if (elements == nullptr)
            return points;

        // Reserves no more than will be kept, so a long list from the page never sizes the vector
        // beyond maximumMsegPoints.
        points.reserve (static_cast<size_t> (std::min (elements->size(), ModulationManager::maximumMsegPoints)));

        for (const auto& element : *elements)
        {
            // The cap counts kept points only: skipped non-objects do not use it up, so a list led
            // by stray numbers can still fill every slot.
            if (points.size() >= static_cast<size_t> (ModulationManager::maximumMsegPoints))
                break;

            // juce::var counts arrays as objects too; a point has to be a real one.
            if (element.getDynamicObject() == nullptr)
                continue;

            // The fields go in the order time, value, curve type, tension, the same order pointAt
            // reads from the argument list.
            points.push_back ({ VarConversion::toFloat (element["time"]), VarConversion::toFloat (element["value"]),
                                VarConversion::toInt (element["curveType"]),
                                VarConversion::toFloat (element["curveTension"]) });
        }

        return points;
    }

    // Reads one point from four neighbouring arguments starting at first. A point at index 1 uses
    // arguments 1 to 4, which is why addMSEGPoint asks for five arguments; updateMSEGPoint starts
    // at 2 and asks for six.
    MsegPoint pointAt (const juce::Array<juce::var>& args, int first)
    {
        return { floatAt (args, first), floatAt (args, first + 1), integerAt (args, first + 2), floatAt (args, first + 3) };
    }
} // namespace

juce::var addMSEG (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    const auto id = processor.modulationManager.addMseg();
    // An empty result means the manager is at its limit, and the page then gets false instead of
    // an id.
    if (! id)
    {
        processor.addBackendLog (ModulationRefusals::modulatorLine ("MSEG", ModulationManager::maximumMsegs));
        return false;
    }

    processor.addBackendLog ("Added MSEG with id: " + juce::String (*id));
    return *id;
}

juce::var removeMSEG (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 1)
        return false;

    // No answer from the manager is checked, so the log line and true come for any id, known or
    // not.
    const auto id = integerAt (args, 0);
    processor.modulationManager.removeMseg (id);
    processor.addBackendLog ("Removed MSEG with id: " + juce::String (id));
    return true;
}

juce::var setMSEGConfig (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 7)
        return false;

    // The seven arguments pass through by position, so the page's argument order has to match
    // setMsegConfig's parameter order.
    processor.modulationManager.setMsegConfig (integerAt (args, 0), floatAt (args, 1), integerAt (args, 2),
                                               flagAt (args, 3), flagAt (args, 4), integerAt (args, 5),
                                               flagAt (args, 6));
    return true;
}

juce::var setMSEGPoints (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 2)
        return false;

    // A non-array second argument gives an empty list, which is still handed to the manager.
    const auto points = pointsFromVar (args[1]);
    processor.modulationManager.setMsegPoints (integerAt (args, 0), points);
    return true;
}

juce::var addMSEGPoint (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 5)
        return false;

    processor.modulationManager.addMsegPoint (integerAt (args, 0), pointAt (args, 1));
    return true;
}

juce::var removeMSEGPoint (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 2)
        return false;

    processor.modulationManager.removeMsegPoint (integerAt (args, 0), integerAt (args, 1));
    return true;
}

juce::var updateMSEGPoint (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 6)
        return false;

    processor.modulationManager.updateMsegPoint (integerAt (args, 0), integerAt (args, 1), pointAt (args, 2));
    return true;
}

juce::var addMSEGTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 3)
        return false;

    const auto id = integerAt (args, 0);
    const auto targetId = textAt (args, 1);
    // Any false reply from the manager is logged with the limit text; success logs nothing.
    if (! processor.modulationManager.addMsegTarget (id, targetId, floatAt (args, 2)))
    {
        processor.addBackendLog (ModulationRefusals::targetLine (targetId, "MSEG", id));
        return false;
    }

    return true;
}

juce::var removeMSEGTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 2)
        return false;

    processor.modulationManager.removeMsegTarget (integerAt (args, 0), textAt (args, 1));
    return true;
}

juce::var setMSEGTargetDepth (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 3)
        return false;

    processor.modulationManager.setMsegTargetDepth (integerAt (args, 0), textAt (args, 1), floatAt (args, 2));
    return true;
}

juce::var getMSEGValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 1)
        return {};

    // Three holds, so the fields may come from neighbouring control ticks.
    const auto id = integerAt (args, 0);
    const auto& manager = processor.modulationManager;
    const auto value = manager.withMseg (id, [] (const MsegModulator* m)
    {
        // A disabled MSEG reports 0 as its value, while its phase and segment are still read.
        return m != nullptr && m->engine.getSettings().enabled ? m->engine.getValue() : 0.0f;
    });
    const auto phase = manager.withMseg (id, [] (const MsegModulator* m)
    {
        return m != nullptr ? m->engine.getPhase() : 0.0f;
    });
    const auto currentSegment = manager.withMseg (id, [] (const MsegModulator* m)
    {
        // The segment is found from the phase read inside this same hold. It matches that phase,
        // but it can differ from the phase field read just before.
        return m != nullptr ? m->engine.findSegment (m->engine.getPhase()) : 0;
    });
    // An unknown id gives value 0, phase 0 and currentSegment 0.
    return makeObject ({ { "value", number (value) }, { "phase", number (phase) }, { "currentSegment", currentSegment } });
}

} // namespace Vorq
