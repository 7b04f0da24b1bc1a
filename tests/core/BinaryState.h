#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// Included by the unit tests and by the benchmarks, which reach it from the
// repository root.
namespace VorqTest
{

// A state as a host hands it back, in the binary form JUCE's copyXmlToBinary
// writes: "VC2!", the length of the text in bytes (32-bit little-endian), the
// text and a NUL. Any bytes go in as they are, a NUL or a cut UTF-8 character
// among them; lengthField, when given, is written in place of the length, as
// a corrupt or cut state has it.
inline juce::MemoryBlock binaryStateOfBytes (const std::string& bytes, std::optional<juce::uint32> lengthField = {})
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) 0x21324356);
        out.writeInt ((int) lengthField.value_or ((juce::uint32) bytes.size()));
        out.write (bytes.data(), bytes.size());
        out.writeByte (0);
    }
    return block;
}

// The same for text, written as UTF-8.
inline juce::MemoryBlock binaryState (const juce::String& xmlText, std::optional<juce::uint32> lengthField = {})
{
    return binaryStateOfBytes (xmlText.toStdString(), lengthField);
}

} // namespace VorqTest
