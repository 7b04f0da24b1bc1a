/*
 * Feeds PresetManager::parsePresetJson documents that are deeply nested, huge, or made to fault a
 * JSON parser, and expects no preset from any of them, while a large but ordinary document must
 * still be read. The hostile texts are repeated under every reader locale. In the pro edition they
 * are also written to a save's target file, where the save must refuse and leave the file as it
 * was.
 */
#include "HostileJsonTexts.h"
#include "ScopedLocale.h"
#include "UserFolderFixture.h"
#include "presets/PresetManager.h"
#include "text/JsonInputGuard.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;
using VorqTest::HostileJson::asString;
using VorqTest::HostileJson::repeatedText;

// {"preset":{"name":"Deep","modulation": [[...]] }} with the root at depth 1.
juce::String presetNestedTo (int depth)
{
    // The root object is depth 1 and "preset" is depth 2, so depth 4 adds two brackets:
    // "modulation":[[]].
    const int arrays = depth - 2;
    return "{\"preset\":{\"name\":\"Deep\",\"modulation\":" + repeatedText ("[", arrays) + repeatedText ("]", arrays) + "}}";
}

TEST (HostileDocuments, NestingUpToTheLimitParsesBeyondItGivesNothing)
{
    // At exactly maxNestingDepth the preset is read with its array intact; one level deeper, the
    // whole document is refused.
    const auto atLimit = PresetManager::parsePresetJson (presetNestedTo (JsonInputGuard::maxNestingDepth));
    ASSERT_TRUE (atLimit.has_value());
    EXPECT_EQ (atLimit->name, "Deep");
    EXPECT_TRUE (atLimit->modulation.isArray());

    EXPECT_FALSE (PresetManager::parsePresetJson (presetNestedTo (JsonInputGuard::maxNestingDepth + 1)).has_value());
}

TEST (HostileDocuments, HugeAndDeepInputsNeitherCrashNorRecurse)
{
    constexpr int tenMegabytes = 10 * 1024 * 1024;
    // Each text is unbalanced, holds one absurdly long token, or nests far past the limit. None
    // may yield a preset, and none may crash the reader.
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "10 MB of open brackets", repeatedText ("[", tenMegabytes) },
        { "10 MB of open braces", repeatedText ("{\"a\":", tenMegabytes / 5) },
        { "nested 100000 deep, closed", "{\"preset\":" + repeatedText ("[", 100000) + repeatedText ("]", 100000) + "}" },
        { "nested points in a state", "{\"preset\":{\"states\":[[" + repeatedText ("{\"freq\":", 50000) + "1" + repeatedText ("}", 50000) + "]]}}" },
        { "an integer of 10 MB", "{\"preset\":{\"numPoints\":" + repeatedText ("9", tenMegabytes) + "}}" },
        { "an exponent of 20 digits", "{\"preset\":{\"numPoints\":1e99999999999999999999}}" },
        { "an unterminated 10 MB string", "{\"preset\":{\"name\":\"" + repeatedText ("x", tenMegabytes) },
    };
    for (const auto& [what, text] : cases)
        EXPECT_FALSE (PresetManager::parsePresetJson (text).has_value()) << what;
}

TEST (HostileDocuments, LargeFlatDocumentIsStillRead)
{
    // About 10 MB of ordinary points: big, but nothing to refuse.
    const juce::String point ("{\"freq\":440.5,\"q\":2,\"gain\":-3,\"drive\":0.5,\"satType\":\"tube\"},");
    // count fills about 10 MB. The last point's trailing comma is cut before the closing brackets,
    // and numPoints is set to count.
    const int count = 10 * 1024 * 1024 / point.length();
    auto text = "{\"preset\":{\"name\":\"Big\",\"numPoints\":" + juce::String (count) + ",\"states\":[[" + repeatedText (point.toRawUTF8(), count);
    text = text.dropLastCharacters (1) + "]]}}";

    const auto preset = PresetManager::parsePresetJson (text);
    ASSERT_TRUE (preset.has_value());
    ASSERT_EQ (preset->states.size(), 1);
    EXPECT_EQ (preset->states[0].size(), count);
    EXPECT_EQ (preset->states[0].getLast().satType, SaturationType::tube);
}

TEST (HostileDocuments, TextsJucesParserWouldFaultOnGiveNoPreset)
{
    for (const auto* locale : VorqTest::readerLocales)
    {
        // Each locale holds only for this iteration. If the platform lacks a locale, the assert
        // stops the test rather than quietly testing the default.
        const VorqTest::ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.wasApplied()) << locale;
        for (const auto& t : VorqTest::HostileJson::texts())
            EXPECT_FALSE (PresetManager::parsePresetJson (asString (t.bytes)).has_value()) << t.what << ", " << locale;
    }
}

#if VORQ_EDITION_PRO
using HostileUserFile = VorqTest::TemporaryUserFolder;

// A file at a save's target is read to learn whose preset it holds: a hostile one holds none and is kept.
TEST_F (HostileUserFile, AtASavesTargetHoldsNoPresetAndIsKept)
{
    const auto file = userPresets().getChildFile ("User/Lead-A.json");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    for (const auto* locale : VorqTest::readerLocales)
    {
        const VorqTest::ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.wasApplied()) << locale;
        for (const auto& t : VorqTest::HostileJson::texts())
        {
            ASSERT_TRUE (file.replaceWithData (t.bytes.data(), t.bytes.size()));

            // A fresh manager is used for each text. The unchanged size shows the save neither
            // truncated nor rewrote the file.
            PresetManager manager;
            manager.createWorkingPreset ("Lead A", 2);
            EXPECT_EQ (manager.saveWorkingPreset ("User").getErrorMessage(),
                       "Lead-A.json already exists and holds no preset named \"Lead A\"; it is kept: choose another name")
                << t.what << ", " << locale;
            EXPECT_EQ (file.getSize(), (juce::int64) t.bytes.size()) << t.what << ", " << locale;
        }
    }
}
#endif

} // namespace
