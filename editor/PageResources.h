#pragma once

#include "editor/FrontEndAssets.h"

namespace Vorq
{

class VorqAudioProcessor;

// What the browser gets for a request path: the bundled files first, then the
// live "spectrumData.json", else nothing.
std::optional<Resource> answerPageRequest (FrontEndAssets& assets, VorqAudioProcessor& processor,
                                           const juce::String& path);

// "spectrumData.json": the two spectra, built anew on every request. Unlike the
// editor's timer this waits for the spectrum lock, so a request never answers
// without levels.
Resource makeSpectrumDocument (VorqAudioProcessor& processor);

} // namespace Vorq
