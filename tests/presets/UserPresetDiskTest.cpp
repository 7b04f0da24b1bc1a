#include "UserFolderFixture.h"
#include "presets/PresetManager.h"
#include "presets/TextFileReplacement.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if VORQ_EDITION_PRO

namespace
{

using namespace Vorq;

// Saves on a disk that others write to as well: links placed in the user
// presets folder (also between two steps of a save), files left by interrupted
// saves, names at the system's length limits, saves that fail halfway.
class UserPresetDisk : public VorqTest::TemporaryUserFolder
{
public:
    void SetUp() override
    {
        TemporaryUserFolder::SetUp();
        outside = root.getChildFile ("outside");
        writeFile (outside.getChildFile ("Precious.json"), "the user's own");
        writeFile (outside.getChildFile ("Harness.json"), "also the user's own");
        ASSERT_TRUE (userPresets().createDirectory().wasOk());
    }

    void TearDown() override
    {
        setBeforeReplacingHookForTesting ({});
        TemporaryUserFolder::TearDown();
    }

    juce::File inPresets (const juce::String& relativePath) const { return userPresets().getChildFile (relativePath); }

    static void writeFile (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.create().wasOk()) << file.getFullPathName();
        ASSERT_TRUE (file.replaceWithText (text)) << file.getFullPathName();
    }

    static void link (const juce::File& at, const juce::File& target)
    {
        ASSERT_TRUE (at.getParentDirectory().createDirectory().wasOk());
        ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
    }

    // Every entry of the outside folder with its content: what no save may touch.
    std::map<juce::String, juce::String> outsideContents() const
    {
        std::map<juce::String, juce::String> contents;
        for (const auto& entry : outside.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            contents[entry.getRelativePathFrom (outside)] = entry.existsAsFile() ? entry.loadFileAsString() : "(folder)";
        return contents;
    }

    // A working preset copied from the listed "Precious", renamed "Harness": a
    // successful save writes Harness.json and removes Precious.json of its folder.
    void renamedCopy (PresetManager& manager) const
    {
        Preset precious;
        precious.name = "Precious";
        precious.numPoints = 2;
        precious.states.add ({ EQPoint { 100.0f, 1.0f, 0.0f, 0.0f, SaturationType::none },
                               EQPoint { 1000.0f, 1.0f, 0.0f, 0.0f, SaturationType::none } });
        manager.presets.add (precious);
        manager.beginEditingPreset (manager.findPreset ("Precious"));
        manager.workingPreset.name = "Harness";
    }

    juce::File outside;
};

bool isSymbolicLink (const juce::File& file)
{
    struct stat entry {};
    return lstat (file.getFullPathName().toRawUTF8(), &entry) == 0 && S_ISLNK (entry.st_mode);
}

void setAge (const juce::File& entry, int seconds)
{
    const timespec then { time (nullptr) - seconds, 0 };
    const timespec times[2] { then, then };
    ASSERT_EQ (utimensat (AT_FDCWD, entry.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0);
}

//==============================================================================
TEST_F (UserPresetDisk, LinksBelowTheFolderAreNeverFollowed)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, juce::String>> links;   // below the user presets folder, to a path below root
        const char* categoryPath;
        bool saved;
    };
    const Case cases[] {
        { "a folder link as category", { { "LinkOut", "outside" } }, "LinkOut", false },
        { "a link as a deeper element", { { "LinkOut", "outside" } }, "LinkOut/sub", false },
        { "a link below a real folder", { { "Real/LinkOut", "outside" } }, R"(Real\LinkOut\sub)", false },
        { "a link leading to nothing yet", { { "Dangling", "outside/new" } }, "Dangling", false },
        { "a link leading back inside", { { "Alias", "appdata/Vorq/User Presets/Real" } }, "Alias", false },
        { "a link in place of the file", { { "User/Harness.json", "outside/Harness.json" } }, "User", true },
        { "a link in place of the previous version", { { "User/Precious.json", "outside/Precious.json" } }, "User", true },
    };

    for (const auto& c : cases)
    {
        userPresets().deleteRecursively();
        ASSERT_TRUE (inPresets ("Real").createDirectory().wasOk());
        for (const auto& [at, target] : c.links)
            link (inPresets (at), root.getChildFile (target));
        const auto before = outsideContents();

        PresetManager manager;
        renamedCopy (manager);
        const auto result = manager.saveWorkingPreset (c.categoryPath);

        EXPECT_EQ (outsideContents(), before) << c.what;
        EXPECT_FALSE (outside.getChildFile ("new").exists()) << c.what;
        if (c.saved)
        {
            EXPECT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
            const auto written = inPresets (c.categoryPath).getChildFile ("Harness.json");
            EXPECT_TRUE (written.existsAsFile() && ! isSymbolicLink (written)) << c.what;
            EXPECT_TRUE (manager.presets.isEmpty()) << c.what;
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), "Invalid category path") << c.what;
            EXPECT_EQ (manager.presets.size(), 1) << c.what;
            EXPECT_EQ (manager.workingPresetOriginalName, "Precious") << c.what;
            EXPECT_EQ (manager.workingPreset.categoryPath, juce::StringArray { "User" }) << c.what;
        }
    }
}

TEST_F (UserPresetDisk, ALinkPlacedWhileSavingIsNotFollowed)
{
    // Each swap runs after the save has checked and opened its folder and
    // before it writes anything there.
    struct Case
    {
        const char* what;
        const char* categoryPath;
        std::function<void (UserPresetDisk&)> swap;
        const char* writtenTo;   // nullptr: the save fails
    };
    const Case cases[] {
        { "the category folder moved aside and a link put in its place", "Cat",
          [] (UserPresetDisk& t)
          {
              ASSERT_TRUE (t.inPresets ("Cat").moveFileTo (t.inPresets ("Cat-moved")));
              link (t.inPresets ("Cat"), t.outside);
          },
          "Cat-moved/Harness.json" },
        { "a new category folder removed and a link put in its place", "Fresh",
          [] (UserPresetDisk& t)
          {
              ASSERT_TRUE (t.inPresets ("Fresh").deleteFile());
              link (t.inPresets ("Fresh"), t.outside);
          },
          nullptr },
        { "a link put in place of the file", "Cat",
          [] (UserPresetDisk& t) { link (t.inPresets ("Cat/Harness.json"), t.outside.getChildFile ("Harness.json")); },
          "Cat/Harness.json" },
        { "a link put in place of the previous version", "Cat",
          [] (UserPresetDisk& t)
          {
              ASSERT_TRUE (t.inPresets ("Cat/Precious.json").deleteFile());
              link (t.inPresets ("Cat/Precious.json"), t.outside.getChildFile ("Precious.json"));
          },
          "Cat/Harness.json" },
    };

    for (const auto& c : cases)
    {
        userPresets().deleteRecursively();
        ASSERT_TRUE (inPresets ("Cat/Precious.json").create().wasOk());
        const auto before = outsideContents();

        PresetManager manager;
        renamedCopy (manager);
        bool swapped = false;
        setBeforeReplacingHookForTesting ([&]
        {
            if (! std::exchange (swapped, true))
                c.swap (*this);
        });
        const auto result = manager.saveWorkingPreset (c.categoryPath);
        setBeforeReplacingHookForTesting ({});

        EXPECT_TRUE (swapped) << c.what;
        EXPECT_EQ (outsideContents(), before) << c.what;
        if (c.writtenTo != nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
            EXPECT_TRUE (inPresets (c.writtenTo).existsAsFile() && ! isSymbolicLink (inPresets (c.writtenTo))) << c.what;
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), "Failed to write preset file") << c.what;
            EXPECT_EQ (manager.presets.size(), 1) << c.what;
        }
    }
}

//==============================================================================
TEST_F (UserPresetDisk, StaleTemporaryFilesOfEarlierSavesAreRemoved)
{
    const auto folder = inPresets ("User");
    const auto other = inPresets ("Other");
    struct Entry { juce::File file; int ageSeconds; bool removed; };
    const Entry entries[] {
        { folder.getChildFile (".Kick_temp1a2b3c4d.json"), 120, true },
        { folder.getChildFile (".Snare_temp7.json"), 3600, true },                   // as earlier versions named them
        { folder.getChildFile ("._temp00000000.json"), 3600, true },
        { folder.getChildFile (".Kick_temp0badf00d.json"), 0, false },               // a save running right now
        { folder.getChildFile (".Hat_temp0badf00d.json"), 50, false },
        { folder.getChildFile ("Kick_temp1a2b3c4d.json"), 3600, false },             // the user's files that merely look alike
        { folder.getChildFile (".Kick_tempo.json"), 3600, false },
        { folder.getChildFile (".Kick_temp1A2B3C4D.json"), 3600, false },
        { folder.getChildFile (".Kick_temp123456789.json"), 3600, false },
        { folder.getChildFile (".Kick_temp1a2b3c4d.json.bak"), 3600, false },
        { folder.getChildFile (".Kick_temp1a2b3c4d.txt"), 3600, false },
        { folder.getChildFile (".Kick_temp.json"), 3600, false },
        { other.getChildFile (".Kick_temp1a2b3c4d.json"), 3600, false },              // not the folder saved into
    };
    for (const auto& e : entries)
    {
        writeFile (e.file, "left over");
        setAge (e.file, e.ageSeconds);
    }
    // A folder and a link of that pattern are not ours either.
    const auto namedFolder = folder.getChildFile (".Dir_temp1a2b3c4d.json");
    ASSERT_TRUE (namedFolder.createDirectory().wasOk());
    setAge (namedFolder, 3600);
    const auto namedLink = folder.getChildFile (".Link_temp1a2b3c4d.json");
    link (namedLink, outside.getChildFile ("Precious.json"));
    setAge (outside.getChildFile ("Precious.json"), 3600);
    setAge (namedLink, 3600);

    PresetManager manager;
    manager.createWorkingPreset ("Kick", 3);
    ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());

    for (const auto& e : entries)
        EXPECT_EQ (e.file.existsAsFile(), ! e.removed) << e.file.getFileName() << " in " << e.file.getParentDirectory().getFileName();
    EXPECT_TRUE (namedFolder.isDirectory());
    EXPECT_TRUE (isSymbolicLink (namedLink));
    EXPECT_TRUE (outside.getChildFile ("Precious.json").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Kick.json").existsAsFile());
}

//==============================================================================
TEST (TemporaryFileNames, FitWhereverTheFileNameFitsAndAreRecognised)
{
    // One, two and three bytes a character; stems up to the longest legal file name.
    for (const auto* character : { "a", "\xc3\xa9", "\xe9\x9f\xb3" })
    {
        const std::string unit (character);
        for (std::string stem = unit; stem.size() + 5 <= 255; stem += unit)
        {
            const auto fileName = stem + ".json";
            const auto temporary = temporaryFileNameFor (fileName, 0x0badf00du);
            ASSERT_LE (temporary.size(), 255u) << fileName.size();
            EXPECT_TRUE (isTemporaryFileName (temporary)) << temporary;
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (temporary.c_str(), (int) temporary.size())) << temporary;
            EXPECT_EQ (temporary.rfind ("_temp0badf00d.json"), temporary.size() - 18) << temporary;
            if (fileName.size() + 14 <= 255)
                EXPECT_EQ (temporary, "." + stem + "_temp0badf00d.json");
            else
                EXPECT_EQ (stem.rfind (temporary.substr (1, temporary.size() - 19), 0), 0u) << "a prefix of whole characters";
        }
    }
    EXPECT_EQ (temporaryFileNameFor ("A.json", 0), ".A_temp00000000.json");
    EXPECT_FALSE (isTemporaryFileName ("A.json"));
}

TEST_F (UserPresetDisk, NamesUpToTheSystemsLimitAreSaved)
{
    const auto cjk = juce::String (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"));   // three bytes
    const auto accented = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));  // two bytes
    struct Case { juce::String name; bool saved; };
    const Case cases[] {
        { juce::String::repeatedString ("a", 232), true },   // file names of 237 bytes
        { juce::String::repeatedString ("a", 245), true },   // 250
        { juce::String::repeatedString ("a", 250), true },   // 255, the longest there is
        { juce::String::repeatedString ("a", 251), false },
        { juce::String::repeatedString (cjk, 80), true },     // 245
        { juce::String::repeatedString (cjk, 83), true },     // 254
        { juce::String::repeatedString (cjk, 84), false },    // 257
        { juce::String::repeatedString (accented, 125), true },   // 255
    };

    for (const auto& c : cases)
    {
        userPresets().deleteRecursively();
        ASSERT_TRUE (inPresets ("User").createDirectory().wasOk());
        PresetManager manager;
        manager.createWorkingPreset (c.name, 2);
        const auto bytes = (int) c.name.getNumBytesAsUTF8() + 5;

        const auto result = manager.saveWorkingPreset ("User");
        EXPECT_EQ (result.wasOk(), c.saved) << bytes << " bytes: " << result.getErrorMessage();
        const auto files = inPresets ("User").findChildFiles (juce::File::findFiles, false, "*");
        if (c.saved)
        {
            ASSERT_EQ (files.size(), 1) << bytes << " bytes";
            EXPECT_EQ (files[0].getFileName(), c.name + ".json") << bytes << " bytes";
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), "Failed to write preset file") << bytes << " bytes";
            EXPECT_TRUE (files.isEmpty()) << bytes << " bytes: " << files[0].getFileName();
        }
    }
}

//==============================================================================
TEST_F (UserPresetDisk, AFailedSaveLeavesTheFolderTreeAsItFoundIt)
{
    struct Case
    {
        const char* what;
        juce::String categoryPath;
        juce::String presetName;
        bool fullDisk;
        const char* message;
    };
    const auto deep = juce::String::repeatedString ("deep/", 1080);   // 5,400 bytes
    const Case cases[] {
        { "a category too deep for any path", deep, "Kick", false, "Failed to create directory: File name too long" },
        { "a folder name too long deep down", juce::String::repeatedString ("deep/", 200) + juce::String::repeatedString ("x", 300),
          "Kick", false, "Failed to create directory: File name too long" },
        { "a file name too long in new folders", "New/Sub", juce::String::repeatedString ("n", 300), false, "Failed to write preset file" },
        { "new folders below an existing one", "Kept/New/Sub", juce::String::repeatedString ("n", 300), false, "Failed to write preset file" },
        { "a full disk in a new folder", "New", "Kick", true, "Failed to write preset file" },
        { "a new user presets folder", "New", juce::String::repeatedString ("n", 300), false, "Failed to write preset file" },
    };

    for (const auto& c : cases)
    {
        appData.getChildFile ("Vorq").deleteRecursively();
        if (c.what != juce::String ("a new user presets folder"))
            writeFile (inPresets ("Kept/Mine.json"), "the user's own");
        const auto before = entriesBelowRoot();

        PresetManager manager;
        manager.createWorkingPreset (c.presetName, 2);
        juce::Result result = juce::Result::ok();
        if (c.fullDisk)
        {
            // A disk that is full from the first byte: the file-size limit stops every write.
            const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit previous {};
            ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
            rlimit none = previous;
            none.rlim_cur = 0;
            ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &none), 0);
            result = manager.saveWorkingPreset (c.categoryPath);
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }
        else
        {
            result = manager.saveWorkingPreset (c.categoryPath);
        }

        EXPECT_EQ (result.getErrorMessage(), c.message) << c.what;
        const auto after = entriesBelowRoot();
        EXPECT_EQ (after, before) << c.what << ": " << after.size() << " entries, " << before.size() << " before";
    }
}

} // namespace

#endif
