/*
 * Reads a zip archive's central directory to keep each entry's name and recorded CRC-32, and
 * computes CRC-32 over bytes so a caller can compare an inflated entry with what the archive
 * recorded. read() first finds the end record by scanning backwards from the end of the stream. It
 * then walks the directory's fixed-size file headers in order, so entry i here lines up with entry
 * i in juce::ZipFile. find() checks both index and name before returning a checksum.
 */
#include "editor/ArchiveChecksums.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Vorq
{
namespace
{
    constexpr uint32_t endRecordSignature = 0x06054b50;
    constexpr uint32_t fileHeaderSignature = 0x02014b50;
    constexpr size_t endRecordSize = 22, fileHeaderSize = 46;

    uint32_t readInt (const uint8_t* bytes)  { return juce::ByteOrder::littleEndianInt (bytes); }
    uint16_t readShort (const uint8_t* bytes) { return juce::ByteOrder::littleEndianShort (bytes); }

    // The directory's offset and entry count, found by the same backward scan
    // juce::ZipFile makes, so both pick the same end record in any archive.
    juce::int64 findDirectory (juce::InputStream& archive, int& numEntries)
    {
        // Buffered because the scan moves back 22 bytes at a time and each step reads the stream
        // again.
        juce::BufferedInputStream in (archive, 8192);
        in.setPosition (in.getTotalLength());
        auto pos = in.getPosition();
        // The scan covers at most the last 1 MiB of the archive; an end record further back is not
        // found and the function returns 0.
        const auto lowest = std::max<juce::int64> (0, pos - 1048576);
        uint8_t window[32] = {};

        while (pos > lowest)
        {
            in.setPosition (pos - (juce::int64) endRecordSize);
            pos = in.getPosition();
            // Copies the first 4 bytes of the block just read (the one later in the file) to just
            // past the new block, so a signature split across two blocks is still seen: one
            // starting at byte 20 of this block ends in the copied bytes.
            std::memcpy (window + endRecordSize, window, 4);
            if (in.read (window, (int) endRecordSize) != (int) endRecordSize)
                return 0;

            for (size_t i = 0; i < endRecordSize; ++i)
            {
                if (readInt (window + i) != endRecordSignature)
                    continue;

                // Reads the record again from the signature itself, because the window held it at
                // offset i and its fields are read from fixed places.
                in.setPosition (pos + (juce::int64) i);
                in.read (window, (int) endRecordSize);
                numEntries = readShort (window + 10);
                auto offset = (juce::int64) readInt (window + 16);
                // Some writers point just past the first header's signature.
                if (offset >= 4)
                {
                    // Checks the stated offset, and only when no header signature is there does it
                    // try 4 bytes earlier, taking that only if a signature is found there.
                    in.setPosition (offset);
                    if ((uint32_t) in.readInt() != fileHeaderSignature)
                    {
                        in.setPosition (offset - 4);
                        if ((uint32_t) in.readInt() == fileHeaderSignature)
                            offset -= 4;
                    }
                }
                return offset;
            }
        }
        return 0;
    }
}

ArchiveChecksums ArchiveChecksums::read (juce::InputStream& archive)
{
    ArchiveChecksums result;
    int numEntries = 0;
    const auto directory = findDirectory (archive, numEntries);
    const auto total = archive.getTotalLength();
    // A negative offset or one at or past the end gives an empty result, so every later find()
    // returns nothing.
    if (directory < 0 || directory >= total)
        return result;

    const auto size = (size_t) (total - directory);
    juce::MemoryBlock data;
    archive.setPosition (directory);
    // Reads from the directory to the end of the archive; a short read leaves the result empty.
    if ((size_t) archive.readIntoMemoryBlock (data, (ssize_t) size) != size)
        return result;

    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    size_t pos = 0;
    for (int i = 0; i < numEntries; ++i)
    {
        // Both checks stop the walk at the first header or name that would run past the buffer,
        // keeping the entries already read.
        if (pos + fileHeaderSize > size)
            break;
        const auto* header = bytes + pos;
        const size_t nameLength = readShort (header + 28);
        if (pos + fileHeaderSize + nameLength > size)
            break;

        result.entries.push_back ({ juce::String::fromUTF8 (reinterpret_cast<const char*> (header + fileHeaderSize), (int) nameLength),
                                    readInt (header + 16) });
        // The next header follows the name, the extra field and the comment, whose lengths are at
        // offsets 30 and 32.
        pos += fileHeaderSize + nameLength + readShort (header + 30) + readShort (header + 32);
    }
    return result;
}

std::optional<uint32_t> ArchiveChecksums::find (int index, const juce::String& fileName) const
{
    // The name must match too, so a directory that disagrees with juce::ZipFile's gives no
    // checksum.
    if (index < 0 || (size_t) index >= entries.size() || entries[(size_t) index].fileName != fileName)
        return {};
    return entries[(size_t) index].crc;
}

uint32_t ArchiveChecksums::crc32 (const void* data, size_t size)
{
    // Built once on first use; a function-local static initialises without races.
    static const auto table = []
    {
        std::array<uint32_t, 256> t {};
        for (uint32_t n = 0; n < 256; ++n)
        {
            auto c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();

    // Starts at all ones and inverts at the end, as zip's CRC-32 does: empty data gives 0, and the
    // text "123456789" gives 0xCBF43926.
    uint32_t crc = 0xffffffffu;
    const auto* bytes = static_cast<const uint8_t*> (data);
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xffu] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

} // namespace Vorq
