/*
 * Tests the working-preset workflow of PresetManager in the pro edition: creating a fresh working
 * preset or an edited copy of a listed one, reordering its states, discarding it, and saving it as
 * a JSON file below the user presets folder. The first group drives the manager in memory only.
 * The second group uses the TemporaryUserFolder fixture, whose userPresets(), appData and
 * filesBelowRoot() let each test check which files a save wrote, replaced or removed. Failed saves
 * are expected to return a result with a message and to leave the preset list, the working
 * preset's category and its original name as they were.
 */
#include "UserFolderFixture.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#if VORQ_EDITION_PRO

namespace
{

using namespace Vorq;

// Builds a "Factory" preset with numStates states of numPoints points each. Point p gets frequency
// 100 * (p + 1), and every point of state s gets gain s, so state 2 of a three-point preset holds
// 100, 200 and 300 Hz at gain 2. Later tests read the first point's gain back to recover state
// order. The modulation text lets tests see whether a copy carries it over.
Preset namedPreset (const juce::String& name, int numStates, int numPoints)
{
    Preset preset;
    preset.name = name;
    preset.numPoints = numPoints;
    preset.categoryPath = { "Factory" };
    for (int s = 0; s < numStates; ++s)
    {
        PresetState state;
        for (int p = 0; p < numPoints; ++p)
            state.add (EQPoint { 100.0f * (float) (p + 1), 1.0f, (float) s, 0.0f, SaturationType::none });
        preset.states.add (state);
    }
    preset.modulation = "from the source";
    return preset;
}

// The states of a preset as document text, for comparing whole state lists.
juce::String statesText (const Preset& preset)
{
    // Only the states are copied into an otherwise default preset, so a different name, category
    // or modulation cannot make two state lists compare unequal.
    Preset states;
    states.states = preset.states;
    return PresetManager::presetToJson (states);
}

// Gives the file's exact bytes as text, so tests can compare whole documents including line
// endings.
juce::String bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString();
}

//==============================================================================
TEST (WorkingPreset, CreateSpreadsPointsLogarithmicallyOverTwoNeutralStates)
{
    // The expected frequencies grow by a constant ratio from 50 Hz to 12000 Hz. With four points
    // the ratio is (12000 / 50)^(1/3) ≈ 6.2145, which gives 50, 310.72, 1930.98 and 12000. A
    // single point sits at 50 Hz, and zero points still give two states, both empty.
    struct Case { int numPoints; std::vector<float> freqs; };
    const Case cases[] {
        { 4, { 50.0f, 310.72f, 1930.98f, 12000.0f } },
        { 2, { 50.0f, 12000.0f } },
        { 1, { 50.0f } },
        { 0, {} },
    };

    for (const auto& c : cases)
    {
        PresetManager manager;
        manager.createWorkingPreset ("Fresh", c.numPoints);

        const auto& working = manager.workingPreset;
        EXPECT_TRUE (manager.hasWorkingPreset);
        EXPECT_EQ (manager.workingPresetOriginalName, "Fresh");
        EXPECT_EQ (working.name, "Fresh");
        EXPECT_EQ (working.numPoints, c.numPoints);
        EXPECT_EQ (working.categoryPath, juce::StringArray { "User" });
        // ASSERT ends the case here, so the loop below never reads states that were not made.
        ASSERT_EQ (working.states.size(), 2) << c.numPoints;
        for (const auto& state : working.states)
        {
            ASSERT_EQ (state.size(), (int) c.freqs.size()) << c.numPoints;
            for (int i = 0; i < state.size(); ++i)
            {
                // The 0.005 tolerance absorbs float rounding in the logarithmic spacing.
                EXPECT_NEAR (state[i].freq, c.freqs[(size_t) i], 0.005f) << c.numPoints << " point " << i;
                EXPECT_EQ (state[i].q, 1.0f);
                EXPECT_EQ (state[i].gain, 0.0f);
                EXPECT_EQ (state[i].drive, 0.0f);
                EXPECT_EQ (state[i].satType, SaturationType::none);
            }
        }
    }
}

// Creating after editing replaces the name, the states and the original name, but the modulation
// of the edited source stays on the working preset.
TEST (WorkingPreset, CreateReplacesAnEarlierWorkingPresetButKeepsItsModulation)
{
    PresetManager manager;
    const auto source = namedPreset ("Source", 5, 3);
    manager.beginEditingPreset (&source);
    manager.createWorkingPreset ("Second", 3);

    EXPECT_EQ (manager.workingPreset.states.size(), 2);
    EXPECT_EQ (manager.workingPresetOriginalName, "Second");
    EXPECT_EQ (manager.workingPreset.modulation, juce::var ("from the source"));
}

TEST (WorkingPreset, EditingACopyMarksItsNameOnce)
{
    // The " (edited)" suffix is added unless the name already ends in exactly " (edited)". The
    // match is case-sensitive and needs the leading space, so "Mine (Edited)" and "Mine(edited)"
    // still get the suffix, and an empty name becomes " (edited)". The original name keeps the
    // source's name unchanged.
    struct Case { const char* source; const char* working; };
    const Case cases[] {
        { "Basic 4-Band Morph", "Basic 4-Band Morph (edited)" },
        { "Mine (edited)", "Mine (edited)" },
        { "Mine (Edited)", "Mine (Edited) (edited)" },
        { "Mine(edited)", "Mine(edited) (edited)" },
        { "", " (edited)" },
    };

    for (const auto& c : cases)
    {
        PresetManager manager;
        const auto source = namedPreset (c.source, 3, 2);
        manager.beginEditingPreset (&source);

        EXPECT_TRUE (manager.hasWorkingPreset);
        EXPECT_EQ (manager.workingPreset.name, c.working);
        EXPECT_EQ (manager.workingPresetOriginalName, c.source);
        EXPECT_EQ (manager.workingPreset.categoryPath, juce::StringArray { "User" });
        EXPECT_EQ (manager.workingPreset.numPoints, 2);
        // Comparing the state lists as text checks every point field of every state at once.
        EXPECT_EQ (statesText (manager.workingPreset), statesText (source));
        EXPECT_EQ (manager.workingPreset.modulation, source.modulation);
    }
}

// A null source is ignored: it neither starts a working preset nor clears one that already exists.
TEST (WorkingPreset, EditingNothingChangesNothing)
{
    PresetManager manager;
    manager.beginEditingPreset (nullptr);
    EXPECT_FALSE (manager.hasWorkingPreset);

    manager.createWorkingPreset ("Kept", 3);
    manager.beginEditingPreset (nullptr);
    EXPECT_EQ (manager.workingPreset.name, "Kept");
    EXPECT_EQ (manager.workingPresetOriginalName, "Kept");
}

TEST (WorkingPreset, MovingAStateShiftsTheOthers)
{
    // A move takes out the state at from and puts it in at to, so the other states shift. With
    // gains 0 to 3, moving 0 to 3 gives 1, 2, 3, 0. A move where from equals to and both are in
    // range succeeds and changes nothing. Any index outside 0..3 returns false and keeps the
    // order.
    struct Case { int from, to; bool result; std::vector<float> order; };
    const Case cases[] {
        { 0, 3, true, { 1, 2, 3, 0 } },
        { 3, 0, true, { 3, 0, 1, 2 } },
        { 1, 2, true, { 0, 2, 1, 3 } },
        { 2, 2, true, { 0, 1, 2, 3 } },
        { 0, 4, false, { 0, 1, 2, 3 } },
        { -1, 0, false, { 0, 1, 2, 3 } },
        { 4, 4, false, { 0, 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        PresetManager manager;
        const auto source = namedPreset ("Four", 4, 1);   // state s has gain s
        manager.beginEditingPreset (&source);

        EXPECT_EQ (manager.moveWorkingPresetState (c.from, c.to), c.result) << c.from << " to " << c.to;
        std::vector<float> order;
        for (const auto& state : manager.workingPreset.states)
            order.push_back (state[0].gain);
        EXPECT_EQ (order, c.order) << c.from << " to " << c.to;
    }

    // Without a working preset there are no states, so even a move from 0 to 0 is refused.
    PresetManager empty;
    EXPECT_FALSE (empty.moveWorkingPresetState (0, 0));
}

TEST (WorkingPreset, FileNamesReplaceOnlyTheTenReservedCharacters)
{
    const std::pair<const char*, const char*> cases[] {
        { "A/B: C?", "A-B--C-" },
        { R"(a\b*c"d<e>f|g h)", "a-b-c-d-e-f-g-h" },
        { "  dots.and-hyphens..  ", "--dots.and-hyphens..--" },
        { "Ünïcode Ümlaut", "Ünïcode-Ümlaut" },
        { "..", ".." },
        { "", "" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (PresetManager::sanitiseFileName (juce::CharPointer_UTF8 (name)), juce::CharPointer_UTF8 (expected)) << name;
}

// Discarding also resets the modulation to void, so a later createWorkingPreset has no modulation
// left to carry over.
TEST (WorkingPreset, DiscardingLeavesNoWorkingPreset)
{
    PresetManager manager;
    const auto source = namedPreset ("Source", 3, 2);
    manager.beginEditingPreset (&source);
    manager.discardWorkingPreset();

    EXPECT_FALSE (manager.hasWorkingPreset);
    EXPECT_EQ (manager.workingPresetOriginalName, "");
    EXPECT_EQ (manager.workingPreset.name, "");
    EXPECT_TRUE (manager.workingPreset.states.isEmpty());
    EXPECT_TRUE (manager.workingPreset.modulation.isVoid());
}

//==============================================================================
using UserPresetFiles = VorqTest::TemporaryUserFolder;

// Asking for the folder only names it; nothing creates it until a save needs it.
TEST_F (UserPresetFiles, FolderLiesBelowTheApplicationDataFolderAndIsNotCreated)
{
    EXPECT_EQ (PresetManager::getUserPresetsFolder(), userPresets());
    EXPECT_FALSE (userPresets().exists());
}

TEST_F (UserPresetFiles, CategoryPathsNameSubfoldersAndTheWorkingPresetsPath)
{
    // Both "/" and "\" split the category path into elements. The file is the sanitised name plus
    // ".json" in the folder those elements name. An empty path puts the file straight into the
    // user presets folder. A doubled separator keeps an empty element in categoryPath while the
    // file path collapses it. "~" and dotted names are plain folder names here.
    struct Case { const char* categoryPath; const char* relativeFile; juce::StringArray elements; };
    const Case cases[] {
        { "Drums/Kicks", "Drums/Kicks/A-B--C-.json", { "Drums", "Kicks" } },
        { R"(a\b/c)", "a/b/c/A-B--C-.json", { "a", "b", "c" } },
        { "", "A-B--C-.json", {} },
        { "a//b", "a/b/A-B--C-.json", { "a", "", "b" } },
        { "User", "User/A-B--C-.json", { "User" } },
        { "~", "~/A-B--C-.json", { "~" } },
        { "Dots.in.name", "Dots.in.name/A-B--C-.json", { "Dots.in.name" } },
    };

    for (const auto& c : cases)
    {
        PresetManager manager;
        // "A/B: C?" sanitises to "A-B--C-", the file name every case expects.
        manager.createWorkingPreset ("A/B: C?", 3);
        // Joined as text: getChildFile would read a leading "~" as a home folder.
        const auto expected = juce::File (userPresets().getFullPathName() + "/" + c.relativeFile);
        EXPECT_EQ (manager.getWorkingPresetFile (c.categoryPath), expected) << c.categoryPath;

        const auto result = manager.saveWorkingPreset (c.categoryPath);
        ASSERT_TRUE (result.wasOk()) << c.categoryPath << ": " << result.getErrorMessage();
        EXPECT_TRUE (expected.existsAsFile()) << c.categoryPath;
        // A successful save stores the split elements, not the text it was given, as the working
        // preset's category.
        EXPECT_EQ (manager.workingPreset.categoryPath, c.elements) << c.categoryPath;
        EXPECT_EQ (manager.workingPresetOriginalName, "A/B: C?");
    }
}

TEST_F (UserPresetFiles, FileHoldsTheDocumentWithCrLfAndNoByteOrderMark)
{
    PresetManager manager;
    // The test sets a nested modulation object so the file must carry it through the write and
    // back.
    manager.createWorkingPreset ("Written", 3);
    manager.workingPreset.modulation = juce::JSON::parse (R"({"lfos": [{"id": 1}], "envelopeFollowers": []})");
    ASSERT_TRUE (manager.saveWorkingPreset ("Drums/Kicks").wasOk());

    const auto file = userPresets().getChildFile ("Drums/Kicks/Written.json");
    const auto raw = bytesOf (file);
    ASSERT_TRUE (raw.isNotEmpty());
    EXPECT_FALSE (raw.startsWith ("\xEF\xBB\xBF"));
    EXPECT_TRUE (raw.contains ("\r\n"));
    // Once every CR LF pair is removed, any LF left over would be a bare line ending.
    EXPECT_EQ (raw.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CR LF";
    EXPECT_EQ (raw, PresetManager::presetToJson (manager.workingPreset));

    // The saved document wraps the preset's fields in a top-level "preset" object.
    const auto document = juce::JSON::parse (raw).getProperty ("preset", {});
    EXPECT_EQ (document.getProperty ("name", {}).toString(), "Written");
    EXPECT_EQ (document.getProperty ("categoryPath", {}), juce::var (juce::Array<juce::var> { "Drums", "Kicks" }));
    EXPECT_EQ (document.getProperty ("modulation", {}).getProperty ("lfos", {})[0].getProperty ("id", {}), juce::var (1));
    EXPECT_EQ (document.getProperty ("states", {}).size(), 2);

    // filesBelowRoot lists paths relative to the fixture root, so a single entry shows that no
    // temporary file was left next to the target.
    EXPECT_EQ (filesBelowRoot(), juce::StringArray { "appdata/Vorq/User Presets/Drums/Kicks/Written.json" })
        << "no temporary file is left behind";
}

TEST_F (UserPresetFiles, RefusedSavesChangeNothingAndCreateNoFolder)
{
    // A file where the user presets folder should be makes it impossible to create.
    struct Case { const char* what; std::function<void (PresetManager&)> setUp; juce::String message; };
    // In every case the save must fail with a message starting as given. It must also create no
    // user presets folder, keep the category and keep the single listed preset. In the last case a
    // plain file named "Vorq" sits where appData needs a folder.
    const Case cases[] {
        { "no working preset", [] (PresetManager&) {}, "No working preset to save" },
        { "empty name", [] (PresetManager& m) { m.createWorkingPreset ("", 3); }, "Preset name cannot be empty" },
        { "unwritable folder", [this] (PresetManager& m)
          {
              m.createWorkingPreset ("Blocked", 3);
              appData.getChildFile ("Vorq").replaceWithText ("not a folder");
          },
          "Failed to create directory: " },
    };

    for (const auto& c : cases)
    {
        PresetManager manager;
        // A listed preset is added so each case can check that a refused save leaves the list at
        // one entry.
        manager.presets.add (namedPreset ("Listed", 2, 3));
        c.setUp (manager);
        const auto before = manager.workingPreset;

        const auto result = manager.saveWorkingPreset ("Drums/Kicks");
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.message)) << c.what << ": " << result.getErrorMessage();
        EXPECT_FALSE (userPresets().exists()) << c.what;
        EXPECT_EQ (manager.workingPreset.categoryPath, before.categoryPath) << c.what;
        EXPECT_EQ (manager.presets.size(), 1) << c.what;
        // Removes the blocking file, or anything a case made, so the next case starts without it.
        appData.getChildFile ("Vorq").deleteRecursively();
    }
}

TEST_F (UserPresetFiles, CategoryPathsThatCouldLeaveTheFolderAreRefused)
{
    // Every path here must be refused before anything is written. The cases cover parent
    // references, absolute, rooted and UNC paths, drive letters, a colon as in a stream name, "."
    // and "..." elements, and dots padded with spaces. getWorkingPresetFile must also return a
    // default File for each of them.
    const char* cases[] {
        "..", "../escape", "Drums/../../escape", R"(Drums\..\..\escape)", "a/../b", "Drums/..",
        "/absolute", R"(\absolute)", R"(\\server\share)", "C:", R"(C:\escape)", "C:escape", "Drums/C:/x",
        "file.json:stream", ".", "./x", "...", " .. ", "a/. ./b",
    };

    for (const auto* categoryPath : cases)
    {
        PresetManager manager;
        const auto listed = namedPreset ("Listed", 2, 3);
        manager.presets.add (listed);
        manager.beginEditingPreset (&listed);   // a save would also remove "Listed"
        // The name is changed so a save would have written a new file and removed "Listed". An
        // unchanged list and original name show that no step of the save ran.
        manager.workingPreset.name = "Escaped";

        const auto result = manager.saveWorkingPreset (categoryPath);
        EXPECT_EQ (result.getErrorMessage(), "Invalid category path") << categoryPath;
        EXPECT_EQ (manager.getWorkingPresetFile (categoryPath), juce::File()) << categoryPath;
        EXPECT_TRUE (filesBelowRoot().isEmpty()) << categoryPath << " wrote " << filesBelowRoot().joinIntoString (", ");
        EXPECT_FALSE (userPresets().exists()) << categoryPath;
        EXPECT_EQ (manager.workingPreset.categoryPath, juce::StringArray { "User" }) << categoryPath;
        EXPECT_EQ (manager.presets.size(), 1) << categoryPath;
        EXPECT_EQ (manager.workingPresetOriginalName, "Listed") << categoryPath;
    }
}

TEST_F (UserPresetFiles, NamesOnlyEverNameAFileInTheCategoryFolder)
{
    // A leading "~" or dots would mean a home folder or a parent to juce::File::getChildFile.
    for (const auto* name : { "~root", "~", "..", ".", "~/escape", "../escape" })
    {
        PresetManager manager;
        manager.createWorkingPreset (name, 2);
        ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk()) << name;

        const auto file = manager.getWorkingPresetFile ("User");
        EXPECT_EQ (file.getParentDirectory(), userPresets().getChildFile ("User")) << name;
        EXPECT_EQ (file.getFileName(), PresetManager::sanitiseFileName (name) + ".json") << name;
        EXPECT_TRUE (file.existsAsFile()) << name;
    }
    // Six files prove that no name wrote outside the folder or onto another name's file.
    EXPECT_EQ (filesBelowRoot().size(), 6) << filesBelowRoot().joinIntoString (", ");
}

TEST_F (UserPresetFiles, SavingTheSameNameAgainOverwritesAndRemovesNothing)
{
    PresetManager manager;
    // The working preset is new, not an edited copy, so saving it under a listed preset's name
    // must not remove that preset.
    manager.presets.add (namedPreset ("New", 2, 3));   // a listed preset of the same name stays
    manager.createWorkingPreset ("New", 3);
    ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());

    manager.workingPreset.states.getReference (0).getReference (0).gain = 7.5f;
    ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());

    // parsePresetJson returns an empty optional when the text holds no preset; the ASSERT guards
    // the dereference below.
    const auto saved = PresetManager::parsePresetJson (bytesOf (userPresets().getChildFile ("User/New.json")));
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->states[0][0].gain, 7.5f);
    EXPECT_EQ (manager.presets.size(), 1);
    EXPECT_EQ (filesBelowRoot().size(), 1);
}

// The first save of an edited copy removes only the first listed preset with the source name. The
// save then sets the original name to the edited name, so the second save removes nothing more.
TEST_F (UserPresetFiles, FirstSaveOfAnEditedCopyRemovesTheListedOriginalOnce)
{
    PresetManager manager;
    manager.presets.add (namedPreset ("Before", 2, 3));
    manager.presets.add (namedPreset ("Basic 4-Band Morph", 2, 3));
    manager.presets.add (namedPreset ("Basic 4-Band Morph", 3, 3));   // a second of the same name
    manager.presets.add (namedPreset ("After", 2, 3));

    manager.beginEditingPreset (manager.findPreset ("Basic 4-Band Morph"));
    ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());
    EXPECT_EQ (manager.workingPresetOriginalName, "Basic 4-Band Morph (edited)");

    ASSERT_EQ (manager.presets.size(), 3);
    EXPECT_EQ (manager.presets[0].name, "Before");
    EXPECT_EQ (manager.presets[1].name, "Basic 4-Band Morph");
    EXPECT_EQ (manager.presets[1].states.size(), 3) << "only the first of that name goes";
    EXPECT_EQ (manager.presets[2].name, "After");

    ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());
    EXPECT_EQ (manager.presets.size(), 3);
}

TEST_F (UserPresetFiles, AFailedFirstSaveOfAnEditedCopyKeepsTheOriginalListed)
{
    PresetManager manager;
    manager.presets.add (namedPreset ("Before", 2, 3));
    manager.presets.add (namedPreset ("Basic 4-Band Morph", 2, 3));
    manager.beginEditingPreset (manager.findPreset ("Basic 4-Band Morph"));

    // A folder in the file's place: the write cannot replace it.
    const auto blocked = userPresets().getChildFile ("User/Basic-4-Band-Morph-(edited).json");
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    EXPECT_EQ (manager.saveWorkingPreset ("User").getErrorMessage(), "Failed to write preset file");
    EXPECT_NE (manager.findPreset ("Basic 4-Band Morph"), nullptr) << "nothing was saved in its place";
    EXPECT_EQ (manager.presets.size(), 2);
    // The original name stays that of the source, so a later successful save still knows which
    // listed preset to remove.
    EXPECT_EQ (manager.workingPresetOriginalName, "Basic 4-Band Morph");

    ASSERT_TRUE (blocked.deleteFile());
    // Once the folder is gone, the retry writes the file and removes the listed original.
    ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());
    EXPECT_EQ (manager.findPreset ("Basic 4-Band Morph"), nullptr);
    EXPECT_EQ (manager.presets.size(), 1);
}

TEST_F (UserPresetFiles, RenamingMovesTheFileWithinThisSavesCategoryOnly)
{
    // After saves in "A" and "B", a rename saved in "B" moves only B's file; A/Old.json stays. The
    // original name then follows the new name.
    PresetManager manager;
    manager.createWorkingPreset ("Old", 3);
    ASSERT_TRUE (manager.saveWorkingPreset ("A").wasOk());
    ASSERT_TRUE (manager.saveWorkingPreset ("B").wasOk());

    manager.workingPreset.name = "New";
    ASSERT_TRUE (manager.saveWorkingPreset ("B").wasOk());
    EXPECT_EQ (filesBelowRoot(), (juce::StringArray { "appdata/Vorq/User Presets/A/Old.json",
                                                       "appdata/Vorq/User Presets/B/New.json" }));
    EXPECT_EQ (manager.workingPresetOriginalName, "New");

    // Names that differ only where the file-name rule sees no difference share a file.
    manager.workingPreset.name = "New:";
    ASSERT_TRUE (manager.saveWorkingPreset ("B").wasOk());
    manager.workingPreset.name = "New*";
    ASSERT_TRUE (manager.saveWorkingPreset ("B").wasOk());
    EXPECT_TRUE (userPresets().getChildFile ("B/New-.json").existsAsFile()) << "renaming onto its own file keeps it";
}

TEST_F (UserPresetFiles, ARenameRemovesOnlyTheFileThisWorkingPresetLastWrote)
{
    // The user saved "808 Character" (User/808-Character.json); then the same
    // manager saves under another name after each of these.
    const auto own = userPresets().getChildFile ("User/808-Character.json");
    // A rename removes the old file only when this manager wrote it last. Editing a listed copy or
    // creating a new working preset of that name does not claim the file. Neither does a rename
    // after another manager has rewritten it. Removing a listed original from the list never
    // deletes its file.
    struct Case { const char* what; std::function<void (PresetManager&)> next; bool removed; };
    const Case cases[] {
        { "an edited copy of the listed preset of that name",
          [] (PresetManager& m) { m.beginEditingPreset (m.findPreset ("808 Character")); }, false },
        { "a new working preset of that name, renamed",
          [] (PresetManager& m)
          {
              m.createWorkingPreset ("808 Character", 3);
              m.workingPreset.name = "Renamed";
          },
          false },
        { "the working preset that wrote it, renamed", [] (PresetManager& m) { m.workingPreset.name = "Renamed"; }, true },
        { "the working preset that wrote it, renamed after another save replaced the file",
          [] (PresetManager& m)
          {
              PresetManager other;
              other.createWorkingPreset ("808 Character", 5);
              ASSERT_TRUE (other.saveWorkingPreset ("User").wasOk());
              m.workingPreset.name = "Renamed";
          },
          false },
    };

    for (const auto& c : cases)
    {
        // Each case starts from an empty user presets folder.
        userPresets().deleteRecursively();
        PresetManager manager;
        manager.presets.add (namedPreset ("808 Character", 2, 3));
        manager.createWorkingPreset ("808 Character", 3);
        ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());

        c.next (manager);
        // The bytes are taken after next runs, so in the last case they are the other manager's
        // five-state document.
        const auto before = bytesOf (own);
        const auto result = manager.saveWorkingPreset ("User");
        ASSERT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();

        EXPECT_TRUE (manager.getWorkingPresetFile ("User").existsAsFile()) << c.what;
        EXPECT_EQ (own.existsAsFile(), ! c.removed) << c.what;
        if (! c.removed)
        {
            EXPECT_EQ (bytesOf (own), before) << c.what;
        }
    }
}

TEST_F (UserPresetFiles, ANameThatGivesAnotherPresetsFileIsRefused)
{
    const auto leadA = userPresets().getChildFile ("User/Lead-A.json");
    const auto notes = userPresets().getChildFile ("User/Notes.json");
    // A save onto a file whose document names another preset, or that holds no preset, is refused
    // with a message naming the file. It may overwrite a file whose stored name matches the
    // working preset's name, or one this manager wrote and then renamed onto the same file name.
    const juce::String refusedLead ("Lead-A.json holds the preset \"Lead A\", whose name gives the same file name; it is kept: choose another name");

    struct Case { const char* what; std::function<void (PresetManager&)> prepare; juce::String message; };
    const Case cases[] {
        { "a new preset whose name gives that file", [] (PresetManager& m) { m.createWorkingPreset ("Lead:A", 3); }, refusedLead },
        { "another such name", [] (PresetManager& m) { m.createWorkingPreset ("Lead?A", 3); }, refusedLead },
        { "a saved preset renamed onto it",
          [] (PresetManager& m)
          {
              m.createWorkingPreset ("Lead B", 3);
              ASSERT_TRUE (m.saveWorkingPreset ("User").wasOk());
              // "Lead B" was saved first, so the refused rename must also leave Lead-B.json in
              // place; the unchanged file list checks this.
              m.workingPreset.name = "Lead:A";
          },
          refusedLead },
        { "a file that holds no preset",
          [] (PresetManager& m) { m.createWorkingPreset ("Notes", 3); },
          "Notes.json already exists and holds no preset named \"Notes\"; it is kept: choose another name" },
        { "a new working preset of the same name", [] (PresetManager& m) { m.createWorkingPreset ("Lead A", 3); }, {} },
        { "the preset that wrote it, renamed to a name of the same file",
          [] (PresetManager& m)
          {
              m.createWorkingPreset ("Lead A", 3);
              ASSERT_TRUE (m.saveWorkingPreset ("User").wasOk());
              m.workingPreset.name = "Lead|A";
          },
          {} },
    };

    for (const auto& c : cases)
    {
        userPresets().deleteRecursively();
        {
            // The file is written by a separate manager in its own scope, so the manager under
            // test has no record of writing it.
            PresetManager first;
            first.createWorkingPreset ("Lead A", 2);
            ASSERT_TRUE (first.saveWorkingPreset ("User").wasOk());
        }
        // Notes.json holds plain text, so it cannot be read as a preset document.
        ASSERT_TRUE (notes.replaceWithText ("the user's own notes"));

        PresetManager manager;
        c.prepare (manager);
        const auto leadBefore = bytesOf (leadA);
        const auto notesBefore = bytesOf (notes);
        const auto filesBefore = filesBelowRoot();
        const auto originalName = manager.workingPresetOriginalName;

        const auto result = manager.saveWorkingPreset ("User");
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.what;
        EXPECT_EQ (bytesOf (notes), notesBefore) << c.what;
        // An empty expected message means the save succeeded, so Lead-A.json must now hold exactly
        // this manager's document.
        if (c.message.isEmpty())
        {
            EXPECT_EQ (bytesOf (leadA), PresetManager::presetToJson (manager.workingPreset)) << c.what;
            continue;
        }
        EXPECT_EQ (bytesOf (leadA), leadBefore) << c.what;
        EXPECT_EQ (filesBelowRoot(), filesBefore) << c.what << ": nothing written, nothing removed";
        EXPECT_EQ (manager.workingPresetOriginalName, originalName) << c.what;
    }
}

TEST_F (UserPresetFiles, AFileAtTheTargetIsReadUpToItsSizeLimit)
{
    // A preset document of the same name, padded with spaces to the given size:
    // past the limit nobody reads whose it is, so it is kept.
    const auto file = userPresets().getChildFile ("User/Lead-A.json");
    // The document stays valid JSON when padded with trailing spaces, so only its size decides the
    // outcome. At the limit or below it, the file is read, found to hold "Lead A" and replaced.
    // One byte over, it is not read, so the save is refused and the file kept.
    const std::string document ("{\"preset\": {\"name\": \"Lead A\"}}");
    const auto limit = PresetManager::maxInspectedFileBytes;
    const std::pair<size_t, bool> cases[] { { limit - 1, true }, { limit, true }, { limit + 1, false } };
    for (const auto& [size, replaced] : cases)
    {
        userPresets().deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        auto padded = document;
        padded.resize (size, ' ');
        ASSERT_TRUE (file.replaceWithData (padded.data(), padded.size()));

        PresetManager manager;
        manager.createWorkingPreset ("Lead A", 2);
        const auto result = manager.saveWorkingPreset ("User");
        EXPECT_EQ (result.wasOk(), replaced) << size << " bytes: " << result.getErrorMessage();
        // A replaced file has the new document's UTF-8 length, while a kept file still has its
        // padded size.
        EXPECT_EQ (file.getSize(), replaced ? (juce::int64) PresetManager::presetToJson (manager.workingPreset).getNumBytesAsUTF8()
                                            : (juce::int64) size) << size << " bytes";
    }
}

TEST_F (UserPresetFiles, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporaryFile)
{
    PresetManager manager;
    manager.presets.add (namedPreset ("Listed", 2, 3));
    // The listed preset is edited and renamed to "Kept", so the first save writes User/Kept.json
    // and removes "Listed" from the list.
    manager.beginEditingPreset (manager.findPreset ("Listed"));
    manager.workingPreset.name = "Kept";
    ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());
    const auto file = userPresets().getChildFile ("User/Kept.json");
    const auto earlier = bytesOf (file);

    // A disk that fills up halfway: the file-size limit stops the write of the
    // larger document part of the way in.
    manager.workingPreset.states.add (manager.workingPreset.states.getFirst());
    manager.workingPreset.states.add (manager.workingPreset.states.getFirst());
    {
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; while it is
        // ignored, the write fails with an error instead.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit previous {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        // The limit covers every file the process writes, so any temporary file is cut short as
        // well.
        small.rlim_cur = (rlim_t) earlier.length() / 2;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

        const auto result = manager.saveWorkingPreset ("User");

        // The limit and handler are restored right after the save, so later file checks and
        // fixture cleanup can write freely.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
        EXPECT_EQ (result.getErrorMessage(), "Failed to write preset file");
    }
    EXPECT_EQ (bytesOf (file), earlier);
    EXPECT_EQ (filesBelowRoot(), juce::StringArray { "appdata/Vorq/User Presets/User/Kept.json" });

    // A target that cannot be replaced at all (a folder in its place).
    manager.workingPreset.name = "Blocked";
    const auto blocked = userPresets().getChildFile ("User/Blocked.json");
    // Creating a file inside makes Blocked.json a folder that is not empty, so it cannot be
    // replaced by the preset file.
    ASSERT_TRUE (blocked.getChildFile ("inside.txt").create().wasOk());
    EXPECT_EQ (manager.saveWorkingPreset ("User").getErrorMessage(), "Failed to write preset file");
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_EQ (bytesOf (file), earlier) << "the previous version stays until a new one is written";
    // The failed rename keeps "Kept" as the original name, so Kept.json is still the file this
    // manager last wrote.
    EXPECT_EQ (manager.workingPresetOriginalName, "Kept");
    EXPECT_EQ (filesBelowRoot(), (juce::StringArray { "appdata/Vorq/User Presets/User/Blocked.json/inside.txt",
                                                       "appdata/Vorq/User Presets/User/Kept.json" }));
}

TEST_F (UserPresetFiles, WithoutAWorkingPresetThereIsNoFile)
{
    // With no working preset there is no file for any category, including the empty one.
    PresetManager manager;
    EXPECT_EQ (manager.getWorkingPresetFile ("User"), juce::File());
    EXPECT_EQ (manager.getWorkingPresetFile (""), juce::File());
}

} // namespace

#endif
