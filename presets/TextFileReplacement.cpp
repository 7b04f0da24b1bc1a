#include "presets/TextFileReplacement.h"

namespace Vorq
{

bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    // juce::File::replaceWithText ignores a failed write and would then put a
    // truncated file in place of a good one; and a short write is not reported
    // by the stream's flush. So the bytes are counted on disk before the swap.
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, "\r\n");

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        constexpr size_t bufferSize = 16384;
        juce::FileOutputStream out (temporary.getFile(), bufferSize);
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getDataSize()))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    if (temporary.getFile().getSize() != (juce::int64) bytes.getDataSize())
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace Vorq
