#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Vorq
{

// The CRC-32 that a zip archive's central directory records for each entry.
// juce::ZipFile reads the same directory but keeps no checksum, so a damaged
// entry would otherwise be served as whatever its data inflates to.
class ArchiveChecksums
{
public:
    ArchiveChecksums() = default;

    // Finds the directory as juce::ZipFile does (the end record nearest the end
    // of the last MiB, its entry count and offset), so entry i here is entry i there.
    static ArchiveChecksums read (juce::InputStream& archive);

    // The recorded checksum of entry index; none when the directory lists no
    // entry of that name at that index.
    std::optional<uint32_t> find (int index, const juce::String& fileName) const;

    static uint32_t crc32 (const void* data, size_t size);

private:
    struct Entry
    {
        juce::String fileName;
        uint32_t crc = 0;
    };
    std::vector<Entry> entries;
};

} // namespace Vorq
