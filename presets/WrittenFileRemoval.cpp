#include "presets/WrittenFileRemoval.h"

#include "text/Utf8.h"

#include <climits>
#include <cstdio>

namespace Vorq
{
namespace
{
    using Rename = Platform::ConfinedFolder::Rename;

    constexpr int attempts = 16;
    const std::string extension (".json");

    std::function<void (RemovalStep)> removalHook;

    void reach (RemovalStep step)
    {
        if (removalHook)
            removalHook (step);
    }

    std::string hexDigits (juce::uint32 random)
    {
        char digits[9];
        std::snprintf (digits, sizeof (digits), "%08x", (unsigned int) random);
        return digits;
    }

    // The stem cut to whole characters so that it fits NAME_MAX beside extra bytes.
    std::string cutToFit (std::string stem, std::size_t extra)
    {
        stem.resize (lengthCutToWholeCharacters (stem.data(), stem.size(), (std::size_t) NAME_MAX - extra));
        return stem;
    }

    juce::uint32 randomNumber()
    {
        return (juce::uint32) juce::Random::getSystemRandom().nextInt();
    }

    // Renames without replacing to a name made afresh until one is free; the outcome of the last try.
    template <typename NameFor>
    Rename renameToAFreeName (const Platform::ConfinedFolder& folder, const std::string& from, NameFor&& nameFor,
                              std::string& to)
    {
        auto outcome = Rename::failed;
        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            to = nameFor (randomNumber());
            outcome = folder.renameWithoutReplacing (from, to);
            if (outcome != Rename::nameTaken)
                break;
        }
        return outcome;
    }
} // namespace

bool removeWrittenFile (const Platform::ConfinedFolder& folder, const std::string& fileName,
                        const Platform::ConfinedFolder::FileVersion& version)
{
    // Changed or replaced since it was written: someone else's now, left where it is.
    if (! folder.holdsVersion (fileName, version))
        return false;

    reach (RemovalStep::movingAside);

    std::string aside;
    const auto moved = renameToAFreeName (folder, fileName, [&] (juce::uint32 r) { return asideFileNameFor (fileName, r); }, aside);
    if (moved == Rename::unsupported)
        return folder.removeVersion (fileName, version);
    if (moved != Rename::renamed)
        return false;

    // What was at the name in the instant of the move is now at a name no one else uses.
    if (folder.removeVersion (aside, version))
        return true;

    reach (RemovalStep::puttingBack);

    if (folder.renameWithoutReplacing (aside, fileName) == Rename::nameTaken)
    {
        std::string kept;
        renameToAFreeName (folder, aside, [&] (juce::uint32 r) { return keptFileNameFor (fileName, r); }, kept);
    }
    return false;
}

std::string asideFileNameFor (const std::string& fileName, juce::uint32 random)
{
    const auto tail = std::string (" ").append (hexDigits (random)).append (".aside");
    return std::string (".").append (cutToFit (fileName, 1 + tail.size())).append (tail);
}

std::string keptFileNameFor (const std::string& fileName, juce::uint32 random)
{
    const bool isJson = fileName.size() > extension.size()
                        && fileName.compare (fileName.size() - extension.size(), extension.size(), extension) == 0;
    const auto stem = isJson ? fileName.substr (0, fileName.size() - extension.size()) : fileName;
    const auto tail = std::string (" (kept ").append (hexDigits (random)).append (")").append (isJson ? extension : std::string());
    return cutToFit (stem, tail.size()).append (tail);
}

void setRemovalHookForTesting (std::function<void (RemovalStep)> hook)
{
    removalHook = std::move (hook);
}

} // namespace Vorq
