/*
 * Recomputes the EQ bands from the current preset's interpolation at a morph position. Intensity,
 * sharpness and drive scale the bands, with modulation offsets added unless modulation is
 * suspended. The bands are written to the engine within one writer turn, then swapped into a
 * snapshot for readers.
 */
#include "core/VorqAudioProcessor.h"

namespace Vorq
{

void VorqAudioProcessor::updateInterpolatedState (float morph, bool immediate, MorphEQEngine::WriterAccess access)
{
    runBandUpdate (morph, immediate, access);
}

// Returns false only when the writer turn could not be taken, which callers answer by setting
// pendingBandUpdate. When the interpolation yields no points, it returns true and leaves the
// engine untouched.
bool VorqAudioProcessor::runBandUpdate (float morph, bool immediate, MorphEQEngine::WriterAccess access)
{
    // The writer turn spans the whole update, so band updates and snapshots
    // land in the same order from every thread.
    auto writer = engine.beginBandUpdate (access);
    if (! writer.ownsTurn())
        return false;

    // The presets behind the pointers below stay alive until this scope ends.
    const PresetReadGate::ReadScope reading (presetReadGate);
    interpolator.preset = currentPreset.load();
    interpolator.scaleKey = scaleKeyValue.load();
    interpolator.scaleType = scaleTypeValue.load();

    auto& points = interpolatedPoints;
    interpolator.getInterpolatedState (morph, points);
    if (points.isEmpty())
        return true;

    const bool isSuspended = modulationSuspended.load();
    // With a gain scale of 1 and a gain offset of 0.5, intensity is 1 + 1.5 = 2.5. With a Q scale
    // of 0 and a Q offset of 0.25, sharpness is 1.5 and qFactor = 2^1.5, about 2.83.
    const float intensity = isSuspended ? gainScaleValue.load()
                                      : juce::jlimit (0.0f, 3.0f, gainScaleValue.load() + modulationManager.getGainOffset() * 3.0f);
    const float sharpness = isSuspended ? qScaleValue.load()
                                      : juce::jlimit (-3.0f, 3.0f, qScaleValue.load() + modulationManager.getQOffset() * 6.0f);
    const float drive = isSuspended ? driveScaleValue.load()
                                  : juce::jlimit (0.0f, 3.0f, driveScaleValue.load() + modulationManager.getDriveOffset() * 3.0f);
    const float qFactor = std::pow (2.0f, sharpness);

    engine.setDriveAmount (drive);
    // Points beyond maxBands still go into the snapshot, but they do not reach the engine.
    writer.setNumBands (std::min (points.size(), maxBands));

    auto& snapshot = nextBandSnapshot;
    snapshot.clearQuick();

    for (int i = 0; i < points.size(); ++i)
    {
        const auto& point = points.getReference (i);
        const EQPoint band { point.freq, point.q * qFactor, point.gain * intensity, point.drive, point.satType };

        if (i < maxBands)
            writer.setBand (i, BandTarget { band.freq, band.q, band.gain, band.drive, point.satMix, point.satTypeA, point.satTypeB });
        snapshot.add (band);
    }

    // Publishes only after every band is set, so the engine takes the bands as one set.
    writer.publish (immediate);

    const juce::SpinLock::ScopedLockType lock (bandSnapshotLock);
    // A swap, so the previous snapshot's storage is reused next time.
    bandSnapshot.swapWith (snapshot);
    interpolatedStateChanged.exchange (true);
    return true;
}

float VorqAudioProcessor::getModulatedMorph() const
{
    if (modulationSuspended.load())
        return morphValue.load();
    // A morph of 64 plus an offset of 0.5 gives 64 + 63.5 = 127.5, which is clamped to 127.
    return juce::jlimit (0.0f, 127.0f, morphValue.load() + modulationManager.getMorphOffset() * 127.0f);
}

bool VorqAudioProcessor::isPresetMorphable (const Preset* preset) const
{
    return isMorphable (preset);
}

void VorqAudioProcessor::setMorphSourceOverride (const Preset* preset)
{
    interpolator.overridePreset = preset;
}

void VorqAudioProcessor::clearMorphSourceOverride()
{
    interpolator.overridePreset = nullptr;
}

} // namespace Vorq
