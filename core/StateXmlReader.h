#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Vorq
{

// Reads the XML text of a plug-in state straight into a ValueTree, in one pass and in time
// linear in its length. JUCE's XML parser appends each entity of an attribute to a string that
// grows by a copy every time (the modulation text, all &quot;, took seconds) and recurses once
// per nesting level (a deep document overflows the stack), so the state does not go through it.
//
// It reads what JUCE's writer writes and XML of the same kind: an optional declaration,
// comments, processing instructions and a DOCTYPE before the root; elements with attributes in
// single or double quotes; the five named entities (in any case) and numeric ones. Text and
// CDATA between elements are skipped, as a ValueTree has no place for them, and so is whatever
// follows the root. Attributes named "base64:..." become binary properties, as in
// juce::ValueTree::fromXml, and of two attributes of one name the first counts.
//
// Anything else is no state: text that is not well-formed UTF-8 (JUCE's writer writes ASCII and
// every other character as an entity), malformed XML, an unknown entity, or a document past the
// bounds below, which are far above the nineteen elements and forty-one attributes the module
// writes and keep the number of names JUCE's global string pool takes in bounded.
struct StateXmlReader
{
    static constexpr int maximumDepth = 16;
    static constexpr int maximumElements = 256;
    static constexpr int maximumAttributes = 1024;

    // An invalid tree when the text is no state.
    static juce::ValueTree read (const juce::String& xmlText);
};

} // namespace Vorq
