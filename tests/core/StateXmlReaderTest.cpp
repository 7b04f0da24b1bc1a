#include "ProcessorTestSupport.h"

#include "ScopedLocale.h"
#include "core/StateXmlReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

using namespace Vorq;

// What JUCE's own parser makes of the text: the reading a state reader must match.
juce::ValueTree juceReading (const juce::String& text)
{
    if (const auto xml = juce::parseXML (text))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

juce::String textOf (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const char*> (state.getData());
    return juce::String::fromUTF8 (bytes + 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));
}

// Every character JUCE's writer escapes, and some it does not.
const juce::String awkward = juce::String ("A \"quoted\" & <tagged> 'name'\r\n\tend ")
                             + juce::String (juce::CharPointer_UTF8 ("\xc3\x9c\xe2\x9c\x93 \xf0\x9f\x8e\x9b")) + juce::String::charToString (1);

TEST (StateXmlReader, ReadsTheStatesTheModuleWritesAsJuceDoes)
{
    VorqAudioProcessorWrapper fresh;
    VorqAudioProcessorWrapper edited;
    edited.currentPresetName = awkward;
    ProcessorTest::setPlain (edited, ParamIDs::morph, 90.0f);
    ProcessorTest::setPlain (edited, ParamIDs::inputGain, -3.3f);
    const int lfo = edited.modulationManager.addLfo().value();
    edited.modulationManager.addLfoTarget (lfo, awkward, 0.25f);
    const int mseg = edited.modulationManager.addMseg().value();
    edited.modulationManager.setMsegPoints (mseg, { { 0.0f, 0.1f, 1, 0.5f }, { 1.0f, 0.9f, 2, -0.3f } });

    for (auto* processor : { &fresh, &edited })
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto text = textOf (state);
        const auto tree = StateXmlReader::read (text);
        ASSERT_TRUE (tree.isValid());
        EXPECT_TRUE (tree.isEquivalentTo (juceReading (text))) << text;
        EXPECT_EQ (tree["currentPresetName"].toString(), processor->currentPresetName);
        EXPECT_EQ (tree["modulationState"].toString(), juce::JSON::toString (processor->modulationManager.toVar()));
    }
}

TEST (StateXmlReader, ReadsXmlOfTheSameKindAsJuceDoes)
{
    juce::MemoryBlock blob;
    blob.append ("\x00\x01\xfe\xff", 4);
    const char* texts[] {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<STATE a=\"1\"/>",
        "<!-- before --><?pi x?>\n<STATE><!-- inside --><PARAM id=\"mix\" value=\"4\"/><?pi?></STATE>",
        "<!DOCTYPE STATE [<!ELEMENT STATE ANY>]>\n<STATE a=\"1\"/>",
        "<STATE a = '1' b=\"x'y\" c='x\"y' d=\"\"/>",
        "<STATE a=\"&AMP;&Quot;&apos;&lt;&GT;&#65;&#x42;&#X43;&#13;&#10;&#0;\"/>",
        "<STATE>text &amp; more<![CDATA[<x a=\"\"/>]]><PARAM id=\"a\"/>tail</STATE>",
        "< STATE a=\"1\"/>",
        "<STATE/>trailing <<< text",
        "<STATE a=\"1\"b=\"2\"/>",
        "<STATE><A><B x=\"1\"/><C/></A><D y=\"2\"></D></STATE>",
        "<STATE><A></B></STATE>",
        "<state ns:a=\"1\" _b.c-d=\"2\"/>",
    };
    for (const juce::String text : texts)
    {
        const auto tree = StateXmlReader::read (text);
        ASSERT_TRUE (tree.isValid()) << text;
        EXPECT_TRUE (tree.isEquivalentTo (juceReading (text))) << text;
    }

    // Of two attributes of one name the first counts, as JUCE's tree reads it.
    EXPECT_EQ (StateXmlReader::read ("<STATE a=\"1\" a=\"2\"/>")["a"], juceReading ("<STATE a=\"1\" a=\"2\"/>")["a"]);

    const auto withBlob = "<STATE base64:blob=\"" + blob.toBase64Encoding() + "\"/>";
    const auto tree = StateXmlReader::read (withBlob);
    ASSERT_NE (tree["blob"].getBinaryData(), nullptr);
    EXPECT_EQ (*tree["blob"].getBinaryData(), blob);
    EXPECT_TRUE (tree.isEquivalentTo (juceReading (withBlob)));
}

TEST (StateXmlReader, RefusesWhatIsNoState)
{
    const char* texts[] {
        "", "   ", "just text", "<", "< >", "<STATE", "<STATE a=\"1\"", "<STATE a=\"1", "<STATE a=1/>", "<STATE a/>",
        "<STATE a=\"1\">", "<STATE><A></STATE>", "<STATE % />", "<STATE a=\"&unknown;\"/>", "<STATE a=\"&amp\"/>",
        "<STATE a=\"&#;\"/>", "<STATE a=\"&#xZZ;\"/>", "<STATE a=\"&#1234567890123;\"/>", "<STATE a=\"&#x110000;\"/>",
        "<STATE a=\"&#2097152;\"/>", "<STATE a=\"&#xFFFFFFFF;\"/>", "<STATE a=\"&#4294967361;\"/>", "<!-- open", "<?pi open",
        "<!DOCTYPE STATE [", "<STATE><!-- open</STATE>", "<STATE><![CDATA[ open</STATE>",
    };
    for (const juce::String text : texts)
        EXPECT_FALSE (StateXmlReader::read (text).isValid()) << text;
}

// Bytes as a host may hand them over, kept as they are (juce::String::fromUTF8 copies them).
juce::String rawText (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// JUCE's string code steps over a multi-byte character by its first byte alone: over a cut one at
// the end of the text, or of an attribute it reads again, it walks past the terminator. Which
// name characters are letters depends on the locale, so the cut name reaches that step only in a
// UTF-8 one. The leading spaces move the end of the text to each place in the string's buffer.
TEST (StateXmlReader, TextThatIsNotWellFormedUtf8IsNoStateInEitherLocale)
{
    struct Case { const char* what; std::string text; };
    const Case cases[] {
        { "a base64 value ending in a byte that starts no character", "<STATE base64:x=\"1\xff\"/>" },
        { "a base64 value with a character cut inside", "<STATE base64:x=\"4.\xe4\xb8\"/>" },
        { "a tag name cut after two bytes of three", "<\xe4\xb8" },
        { "an attribute name cut after two bytes of three", "<STATE \xe4\xb8" },
        { "a tag name ending in a lead byte alone", "<STATE\xe4" },
        { "a name cut at the end of the text, an attribute after its NUL", std::string ("<STATE a\xe4\xb8\0=\"1\"/>", 17) },
        { "a value cut at the end", "<STATE a=\"\xe4\xb8" },
        { "a value with three bytes of four", "<STATE a=\"\xf0\x9f\x8e\"/>" },
        { "a stray continuation byte that JUCE reads as a quote", "<STATE a=\"x\xa2 b=\"y\"/>" },
        { "an overlong '<'", "<STATE a=\"\xc0\xbc\"/>" },
        { "an encoded surrogate", "<STATE a=\"\xed\xa0\x80\"/>" },
        { "a code point past U+10FFFF", "<STATE a=\"\xf4\x90\x80\x80\"/>" },
        { "a byte that is never UTF-8 in a name", "<STATE a\xf8\x88\x80\x80\x80=\"1\"/>" },
    };
    for (const auto* locale : VorqTest::readerLocales)
    {
        const VorqTest::ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.wasApplied()) << locale;

        for (const auto& c : cases)
            for (const int spaces : { 0, 1, 2, 3 })
                EXPECT_FALSE (StateXmlReader::read (rawText (std::string ((size_t) spaces, ' ') + c.text)).isValid())
                    << c.what << ", " << locale << ", " << spaces << " spaces before";
    }
}

// Raw UTF-8 as well as entities: letters outside ASCII make names only where the locale says they
// are letters, and both readers ask the same question of it.
TEST (StateXmlReader, ReadsWellFormedUtf8AsJuceDoesInEitherLocale)
{
    struct Case { const char* text; bool aStateInTheCLocale; };
    const Case cases[] {
        { "<STATE a=\"\xc3\x9c\xe2\x9c\x93 \xf0\x9f\x8e\x9b \xed\x9f\xbf \xee\x80\x80 \xf4\x8f\xbf\xbf\"/>", true },
        { "<STATE \xc3\xa9t\xc3\xa9=\"1\" b=\"2\"/>", false },
        { "<\xc3\x89TAT a=\"1\"><PARAM id=\"\xe4\xb8\xad\" value=\"2\"/></\xc3\x89TAT>", false },
        { "<STATE a=\"&#55296;&#1114111;&#xFFFF;\"/>", true },
        { "<STATE><!-- \xe2\x80\x94 --><PARAM id=\"a\"/>\xe2\x80\x83text</STATE>", true },
    };
    for (const auto* locale : VorqTest::readerLocales)
    {
        const VorqTest::ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.wasApplied()) << locale;
        const bool utf8Locale = juce::String (locale).endsWith ("UTF-8");

        for (const auto& c : cases)
        {
            const auto text = rawText (c.text);
            const auto ours = StateXmlReader::read (text);
            EXPECT_EQ (ours.isValid(), utf8Locale || c.aStateInTheCLocale) << text << ", " << locale;
            EXPECT_TRUE (ours.isEquivalentTo (juceReading (text))) << text << ", " << locale;
        }
    }
}

// JUCE's writer, unless told to write one line, ends each element's line with CR LF and wraps
// long runs of attributes onto new lines: a host or tool that stores the state that way must get
// back what JUCE's parser reads. Line breaks inside a value are kept as they are.
TEST (StateXmlReader, ReadsCrLfBetweenAttributesAndElementsAsJuceDoes)
{
    VorqAudioProcessorWrapper processor;
    processor.currentPresetName = "two\r\nlines";
    ProcessorTest::setPlain (processor, ParamIDs::morph, 40.0f);
    processor.modulationManager.addLfoTarget (processor.modulationManager.addLfo().value(), "morph", 0.5f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);

    const auto wrapped = xml->toString();
    ASSERT_TRUE (wrapped.contains ("\"\r\n ")) << "no attribute wrapped onto a new line";
    ASSERT_TRUE (wrapped.contains (">\r\n  <PARAM")) << "no element on a line of its own";

    const juce::String texts[] {
        wrapped,
        "<STATE\r\na=\"1\"\r\n\r\nb\r\n=\r\n'2'\r\n>\r\n<PARAM\r\nid=\"mix\"\r\nvalue=\"3\"\r\n/>\r\n</STATE\r\n>\r\n",
        "<STATE a=\"x\r\ny\ry\nz\"\r\n\tb=\"&#13;&#10;\"/>",
    };
    for (const auto& text : texts)
    {
        const auto tree = StateXmlReader::read (text);
        ASSERT_TRUE (tree.isValid()) << text;
        EXPECT_TRUE (tree.isEquivalentTo (juceReading (text))) << text;
    }
    const auto tree = StateXmlReader::read (wrapped);
    EXPECT_EQ (tree["currentPresetName"].toString(), "two\r\nlines");
    EXPECT_EQ (tree.getNumChildren(), xml->getNumChildElements());
    EXPECT_EQ (tree["modulationState"].toString(), juce::JSON::toString (processor.modulationManager.toVar()));
}

TEST (StateXmlReader, BoundsHoldAtTheirLimits)
{
    const auto nested = [] (int depth)
    {
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    };
    const auto siblings = [] (int elements)
    {
        return "<STATE>" + juce::String::repeatedString ("<PARAM/>", elements - 1) + "</STATE>";
    };
    const auto attributes = [] (int count)
    {
        // Over two elements: the bound is on the whole document.
        juce::String text = "<STATE";
        for (int i = 0; i < count - 1; ++i)
            text << " a" << i << "=\"" << i << "\"";
        return text + "><PARAM id=\"mix\"/></STATE>";
    };

    struct Case { const char* what; std::function<juce::String (int)> make; int limit; };
    const Case cases[] {
        { "nesting", nested, StateXmlReader::maximumDepth },
        { "elements", siblings, StateXmlReader::maximumElements },
        { "attributes", attributes, StateXmlReader::maximumAttributes },
    };
    for (const auto& c : cases)
        for (const int delta : { -1, 0, 1 })
            EXPECT_EQ (StateXmlReader::read (c.make (c.limit + delta)).isValid(), delta <= 0) << c.what << " " << c.limit + delta;
}

} // namespace
