/*
 * Turns the processor's shared state into page events once per editor tick. The events go out in a
 * fixed order: backend log lines, the interpolated band points, a changed preset's name and data,
 * the spectra, then the limiter and bypass flags. The static helpers build plain var arrays and
 * objects that the page bridge can serialise.
 */
#include "editor/PageEvents.h"

namespace Vorq
{

PageEvents::PageEvents()
{
    // Storage is reserved up front so that the copy taken under the spin lock usually reuses it.
    // clearQuick keeps the capacity between ticks.
    snapshotCopy.ensureStorageAllocated (64);
}

juce::var PageEvents::bandPointsToVar (const juce::Array<EQPoint>& points)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated (points.size());
    for (const auto& point : points)
        list.add (eqPointToVar (point));
    return list;
}

juce::var PageEvents::spectraToVar (const VorqAudioProcessor::SpectrumLevels& input,
                                    const VorqAudioProcessor::SpectrumLevels& output)
{
    const auto toList = [] (const VorqAudioProcessor::SpectrumLevels& levels)
    {
        juce::Array<juce::var> list;
        list.ensureStorageAllocated ((int) levels.size());
        for (auto level : levels)
            list.add ((double) level);
        return juce::var (list);
    };
    auto* object = new juce::DynamicObject();
    object->setProperty ("input", toList (input));
    object->setProperty ("output", toList (output));
    return juce::var (object);
}

void PageEvents::tick (VorqAudioProcessor& processor, const Emit& emit)
{
    for (const auto& line : processor.getAndClearBackendLogs())
        emit (backendLog, line);

    if (processor.interpolatedStateChanged.load())
    {
        bool copied = false;
        {
            const juce::GenericScopedTryLock<juce::SpinLock> lock (processor.bandSnapshotLock);
            if (lock.isLocked())
            {
                // The flag is cleared only once the copy is certain. If the try fails, the flag
                // stays set and the next tick tries again, so no band change is dropped.
                processor.interpolatedStateChanged.store (false);
                snapshotCopy.clearQuick();
                snapshotCopy.addArray (processor.bandSnapshot);
                copied = true;
            }
        }
        // The var conversion and the emit run after the lock is released, so the audio thread is
        // kept out only for the array copy.
        if (copied)
            emit (interpolatedState, bandPointsToVar (snapshotCopy));
    }

    // exchange reads and clears the flag in one step. A change flagged after the read is therefore
    // kept for the next tick instead of being wiped by a separate store.
    if (processor.presetChanged.exchange (false))
    {
        const auto name = processor.getCurrentPresetName();
        auto* object = new juce::DynamicObject();
        object->setProperty ("name", name);
        object->setProperty ("data", processor.presetManager.getPresetJson (name));
        emit (presetChanged, juce::var (object));
    }

    // With tryOnce, the read returns false when the lock is busy, and that tick sends no spectrum
    // event.
    if (processor.readSpectra (inputLevels, outputLevels, VorqAudioProcessor::SpectrumRead::tryOnce))
        emit (spectrumData, spectraToVar (inputLevels, outputLevels));

    emit (limiterActive, processor.limiterActive.load());
    // The bypass value is read through the base class as a normalised value, and 0.5 or above
    // counts as on. Both this flag and the limiter flag are sent on every tick, whether or not
    // they changed.
    const auto& bypass = static_cast<const juce::AudioProcessorParameter&> (*processor.parameters.bypass);
    emit (bypassActive, bypass.getValue() >= 0.5f);
}

} // namespace Vorq
