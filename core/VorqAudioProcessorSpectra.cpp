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

bool VorqAudioProcessor::readSpectra (SpectrumLevels& input, SpectrumLevels& output, SpectrumRead how)
{
    if (how == SpectrumRead::tryOnce)
    {
        const juce::GenericScopedTryLock<juce::SpinLock> lock (spectrumLock);
        if (! lock.isLocked())
            return false;
        copyLevels (inputSpectrum, input);
        copyLevels (outputSpectrum, output);
        return true;
    }

    const juce::SpinLock::ScopedLockType lock (spectrumLock);
    copyLevels (inputSpectrum, input);
    copyLevels (outputSpectrum, output);
    return true;
}

} // namespace Vorq
