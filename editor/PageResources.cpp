#include "editor/PageResources.h"

#include "core/VorqAudioProcessor.h"
#include "editor/PageEvents.h"

namespace Vorq
{

std::optional<Resource> answerPageRequest (FrontEndAssets& assets, VorqAudioProcessor& processor,
                                           const juce::String& path)
{
    if (auto bundled = assets.getBundledResource (path))
        return bundled;
    if (FrontEndAssets::entryNameForPath (path) == "spectrumData.json")
        return makeSpectrumDocument (processor);
    return {};
}

Resource makeSpectrumDocument (VorqAudioProcessor& processor)
{
    // The levels are copied under the lock and written out after it, so the
    // audio thread's single try is not refused for the length of the JSON writer.
    VorqAudioProcessor::SpectrumLevels input {}, output {};
    processor.readSpectra (input, output, VorqAudioProcessor::SpectrumRead::wait);

    const auto text = juce::JSON::toString (PageEvents::spectraToVar (input, output));
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    return { FrontEndAssets::streamToBytes (stream), FrontEndAssets::contentTypeFor ("application/json") };
}

} // namespace Vorq
