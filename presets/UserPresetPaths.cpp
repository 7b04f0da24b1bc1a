/*
 * Turns a category path and file names from the page into files below the user presets root.
 * categoryPieces splits the path on slashes and backslashes and rejects absolute paths, colons and
 * dot-only pieces. categoryFolder joins each piece with fileIn, then checks that the result still
 * lies at or below root.
 */
#include "presets/UserPresetPaths.h"

namespace Vorq::UserPresetPaths
{
namespace
{
    bool isDotsOnly (const juce::String& piece)
    {
        // Windows drops trailing dots and spaces, so ". ." or ".. " could still mean a parent.
        const auto dots = piece.removeCharacters (" ");
        // Example: " . ." loses its spaces and becomes "..", which counts as dots-only. A piece of
        // spaces alone becomes empty and does not.
        return dots.isNotEmpty() && dots.containsOnly (".");
    }

    bool isBelowOrAt (const juce::File& candidate, const juce::File& root)
    {
        return candidate == root || candidate.isAChildOf (root);
    }
} // namespace

std::optional<juce::StringArray> categoryPieces (const juce::String& categoryPath)
{
    if (categoryPath.startsWithChar ('/') || categoryPath.startsWithChar ('\\') || categoryPath.containsChar (':'))
        return std::nullopt;

    juce::StringArray pieces;
    pieces.addTokens (categoryPath, "/\\", {});
    // So "a//b\\c" gives {"a", "b", "c"}, and an empty path gives no pieces, which leaves the
    // folder at root.
    pieces.removeEmptyStrings (false);

    for (const auto& piece : pieces)
        if (isDotsOnly (piece))
            return std::nullopt;
    return pieces;
}

std::optional<juce::File> categoryFolder (const juce::File& root, const juce::String& categoryPath)
{
    const auto pieces = categoryPieces (categoryPath);
    if (! pieces.has_value())
        return std::nullopt;

    auto folder = root;
    for (const auto& piece : *pieces)
        folder = fileIn (folder, piece);

    // With no pieces the folder is root itself, which passes this check.
    if (! isBelowOrAt (folder, root))
        return std::nullopt;
    return folder;
}

juce::File fileIn (const juce::File& folder, const juce::String& fileName)
{
    // Joined as text onto an absolute path, a name is only ever a name.
    return juce::File (folder.getFullPathName().trimCharactersAtEnd (juce::File::getSeparatorString())
                       + juce::File::getSeparatorString() + fileName);
}

} // namespace Vorq::UserPresetPaths
