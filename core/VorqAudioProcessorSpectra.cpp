#include "core/VorqAudioProcessor.h"

#include <algorithm>

namespace Vorq
{

namespace
{
    void copyLevels (const std::vector<float>& from, VorqAudioProcessor::SpectrumLevels& to)
    {
        to.fill (-90.0f);
        std::copy_n (from.begin(), std::min (from.size(), to.size()), to.begin());
    }
}

void VorqAudioProcessor::computeSpectraForReader()
{
    // The audio thread has published its newest samples under this lock; the
    // transforms run here, on the reader's thread, only when someone reads and
    // only when something new was published since the last reader computed.
    if (! spectraPublished)
        return;
    inputAnalyser.computePublishedLevels ((int) inputSpectrum.size(), inputSpectrum.data());
    outputAnalyser.computePublishedLevels ((int) outputSpectrum.size(), outputSpectrum.data());
    spectraPublished = false;
}

bool VorqAudioProcessor::readSpectra (SpectrumLevels& input, SpectrumLevels& output, SpectrumRead how)
{
    if (how == SpectrumRead::tryOnce)
    {
        const juce::GenericScopedTryLock<juce::SpinLock> lock (spectrumLock);
        if (! lock.isLocked())
            return false;
        computeSpectraForReader();
        copyLevels (inputSpectrum, input);
        copyLevels (outputSpectrum, output);
        return true;
    }

    const juce::SpinLock::ScopedLockType lock (spectrumLock);
    computeSpectraForReader();
    copyLevels (inputSpectrum, input);
    copyLevels (outputSpectrum, output);
    return true;
}

} // namespace Vorq
