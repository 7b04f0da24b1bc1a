#include "UserFolderFixture.h"
#include "presets/PresetManager.h"
#include "presets/TextFileReplacement.h"
#include "presets/WrittenFileRemoval.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <set>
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
        setRemovalHookForTesting ({});
        Platform::ConfinedFolder::setBeforeRemovingHookForTesting ({});
        Platform::ConfinedFolder::setBeforeRenamingHookForTesting ({});
        Platform::ConfinedFolder::setAtomicRenamesForTesting (true);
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

ino_t inodeOf (const juce::File& file)
{
    struct stat entry {};
    return lstat (file.getFullPathName().toRawUTF8(), &entry) == 0 ? entry.st_ino : 0;
}

// Writes bytes into the file at an offset, creating it when missing, as an
// editor saving in place does (no temporary file, no rename).
void writeInPlace (const juce::File& file, const std::string& bytes, off_t offset)
{
    const int descriptor = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (descriptor, 0) << file.getFullPathName();
    EXPECT_EQ (pwrite (descriptor, bytes.data(), bytes.size(), offset), (ssize_t) bytes.size());
    close (descriptor);
}

// Another instance's working preset "First" of that many points, saved twice.
void savedTwiceByAnotherInstance (int numPoints)
{
    PresetManager other;
    other.createWorkingPreset ("First", numPoints);
    ASSERT_TRUE (other.saveWorkingPreset ("User").wasOk());
    ASSERT_TRUE (other.saveWorkingPreset ("User").wasOk());
}

timespec modifiedAt (const juce::File& file)
{
    struct stat entry {};
    lstat (file.getFullPathName().toRawUTF8(), &entry);
    return entry.st_mtim;
}

void setModifiedAt (const juce::File& file, timespec when)
{
    const timespec times[2] { when, when };
    ASSERT_EQ (utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// What is at a path, a link not followed: what a save must leave as it found it.
juce::String entryAt (const juce::File& file)
{
    if (isSymbolicLink (file))
        return "link to " + file.getLinkedTarget().getFullPathName();
    if (file.isDirectory())
        return "folder";
    if (file.existsAsFile())
        return "file: " + file.loadFileAsString();
    return "nothing";
}

// Whether the file system exchanges two names in one step (and so renames
// without replacing too), as most local ones do.
bool exchangesNames (const juce::File& folder)
{
    const auto a = folder.getChildFile ("exchange-a");
    const auto b = folder.getChildFile ("exchange-b");
    const bool made = a.create().wasOk() && b.create().wasOk();
    const bool exchanged = made && renameat2 (AT_FDCWD, a.getFullPathName().toRawUTF8(), AT_FDCWD,
                                              b.getFullPathName().toRawUTF8(), RENAME_EXCHANGE) == 0;
    a.deleteFile();
    b.deleteFile();
    return exchanged;
}

// Whether the file system names its files by handles, which tell a reused
// inode number from the file that had it before.
bool givesHandles (const juce::File& file)
{
    alignas (file_handle) unsigned char storage[sizeof (file_handle) + MAX_HANDLE_SZ] {};
    auto* handle = reinterpret_cast<file_handle*> (storage);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    return name_to_handle_at (AT_FDCWD, file.getFullPathName().toRawUTF8(), handle, &mountId, 0) == 0;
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
// The file system gives a new file the inode number of one just removed, so
// a file in the place of the one a working preset wrote can carry its number
// without being it. The working preset "First" (3 points) writes
// User/First.json, the file is then changed as each case says, and the same
// working preset is saved again: renamed, it removes the earlier file only
// while that is still the file it wrote, as it wrote it; under the same name,
// it replaces only that file (or one holding a preset of its name).
TEST_F (UserPresetDisk, AFileInThePlaceOfTheOneWrittenIsNeverTakenForIt)
{
    const auto first = inPresets ("User/First.json");
    const auto userOwn = [] (const juce::File& file)
    {
        ASSERT_TRUE (file.deleteFile());
        writeInPlace (file, "the user's own notes", 0);
    };
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> meanwhile;
        bool takesTheFreedInode, sameBytes;
        const char* savedAs;
        bool removed;
        const char* refusal;   // nullptr: the save succeeds
    };
    const Case cases[] {
        { "left as it was", [] (const juce::File&) {}, false, true, "Second", true, nullptr },
        { "removed by the user, who put a file of their own there", userOwn, true, false, "Second", false, nullptr },
        { "removed by the user, who put a file of their own there, saved under the same name", userOwn, true, false,
          "First", false, "First.json already exists and holds no preset named \"First\"; it is kept: choose another name" },
        { "replaced by another instance saving its own preset of that name twice",
          [] (const juce::File&) { savedTwiceByAnotherInstance (5); }, true, false, "Second", false, nullptr },
        // The other instance's save is its own even with the same bytes: it
        // believes its preset is on disk, and nothing else holds it. File times
        // move with the clock's tick, so saves a few milliseconds apart can
        // leave the same time: only the handle tells these two files apart.
        { "replaced by another instance saving the very same preset twice within the clock's tick",
          [] (const juce::File& f)
          {
              const auto written = modifiedAt (f);
              savedTwiceByAnotherInstance (3);
              setModifiedAt (f, written);
          },
          true, true, "Second", false, nullptr },
        { "changed in place by the user within the clock's tick, size kept",
          [] (const juce::File& f)
          {
              const auto written = modifiedAt (f);
              writeInPlace (f, " ", 0);
              setModifiedAt (f, written);
          },
          false, false, "Second", false, nullptr },
        { "given another modification time, bytes kept", [] (const juce::File& f) { setAge (f, 3600); }, false, true,
          "Second", false, nullptr },
    };

    constexpr int maxTries = 50;
    const bool handles = givesHandles (userPresets());
    for (const auto& c : cases)
    {
        if (c.sameBytes && c.takesTheFreedInode && ! handles)
        {
            std::cout << "Not shown here, the file system gives no handles: " << c.what << std::endl;
            continue;
        }
        bool shown = false;
        for (int attempt = 0; attempt < maxTries && ! shown; ++attempt)
        {
            userPresets().deleteRecursively();
            PresetManager manager;
            manager.createWorkingPreset ("First", 3);
            ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());
            const auto written = first.loadFileAsString();
            ASSERT_TRUE (written.startsWith ("{"));
            const auto writtenInode = inodeOf (first);

            c.meanwhile (first);
            // Another file may have taken the number first: try again.
            if (c.takesTheFreedInode && inodeOf (first) != writtenInode)
                continue;
            shown = true;
            ASSERT_EQ (inodeOf (first), writtenInode) << c.what;
            EXPECT_EQ (first.loadFileAsString() == written, c.sameBytes) << c.what;

            const auto before = first.loadFileAsString();
            manager.workingPreset.name = c.savedAs;
            const auto result = manager.saveWorkingPreset ("User");
            if (c.refusal != nullptr)
            {
                EXPECT_EQ (result.getErrorMessage(), juce::String (c.refusal)) << c.what;
            }
            else
            {
                EXPECT_TRUE (result.wasOk() && inPresets ("User/Second.json").existsAsFile()) << c.what << ": " << result.getErrorMessage();
            }

            EXPECT_EQ (first.existsAsFile(), ! c.removed) << c.what;
            if (! c.removed)
            {
                EXPECT_EQ (first.loadFileAsString(), before) << c.what;
            }
        }
        if (! shown)
            GTEST_SKIP() << "this file system gave no new file a freed inode number in " << maxTries << " tries";
    }
}

// A renamed preset's save removes the file it last wrote only while that is the very file as
// written. Whatever someone puts at that name around the removal stays: in the last instant
// before the file would be removed, which no check by name can close, just before the file is
// moved aside, and while it is aside and proves to be someone else's (it then goes back, or
// stays beside whatever took its name, never replacing it).
TEST_F (UserPresetDisk, AFilePutInPlaceOfTheOneWrittenAroundItsRemovalIsKept)
{
    const auto first = inPresets ("User/First.json");
    const auto putUsers = [first] { ASSERT_TRUE (first.replaceWithText ("the user's own notes")); };
    const auto putAnothers = [first] { ASSERT_TRUE (first.replaceWithText ("another program's notes")); };
    const auto removeIt = [first] { ASSERT_TRUE (first.deleteFile()); };

    struct Case
    {
        const char* what;
        std::function<void()> lastInstant, beforeMovingAside, beforePuttingBack;
        std::map<juce::String, juce::String> left; // besides Second.json
        bool atomicRenames = true;
    };
    const Case cases[] {
        { "left as it was", {}, {}, {}, {} },
        { "the user's file put there in the last instant before the removal", putUsers, {}, {},
          { { "First.json", "the user's own notes" } } },
        { "the user's file put there just before the move aside", {}, putUsers, {},
          { { "First.json", "the user's own notes" } } },
        { "the user's file put there before the move, another's before it goes back", {}, putUsers, putAnothers,
          { { "First.json", "another program's notes" }, { "First (kept ########).json", "the user's own notes" } } },
        { "removed just before the move aside", {}, removeIt, {}, {} },
        { "left as it was, on a file system without renames that never replace", {}, {}, {}, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        userPresets().deleteRecursively();
        Platform::ConfinedFolder::setAtomicRenamesForTesting (c.atomicRenames);
        PresetManager manager;
        manager.createWorkingPreset ("First", 3);
        ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());

        std::set<juce::String> reached;
        const auto once = [&reached] (const char* step, const std::function<void()>& change)
        {
            if (change != nullptr && reached.insert (step).second)
                change();
        };
        Platform::ConfinedFolder::setBeforeRemovingHookForTesting ([&] { once ("last instant", c.lastInstant); });
        setRemovalHookForTesting ([&] (RemovalStep step)
        {
            once (step == RemovalStep::movingAside ? "moving aside" : "putting back",
                  step == RemovalStep::movingAside ? c.beforeMovingAside : c.beforePuttingBack);
        });
        manager.workingPreset.name = "Second";
        const auto result = manager.saveWorkingPreset ("User");
        Platform::ConfinedFolder::setBeforeRemovingHookForTesting ({});
        setRemovalHookForTesting ({});

        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (reached.size(), (size_t) ((c.lastInstant != nullptr) + (c.beforeMovingAside != nullptr) + (c.beforePuttingBack != nullptr)));
        EXPECT_EQ (inPresets ("User/Second.json").loadFileAsString(), PresetManager::presetToJson (manager.workingPreset));

        // Everything in the folder, hidden files too, with the random digits of a kept name masked.
        std::map<juce::String, juce::String> left;
        for (const auto& file : inPresets ("User").findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            auto name = file.getFileName();
            if (name == "Second.json")
                continue;
            if (name.startsWith ("First (kept ") && name.endsWith (").json") && name.length() == 26)
                name = "First (kept ########).json";
            left[name] = entryAt (file).fromFirstOccurrenceOf ("file: ", false, false);
        }
        EXPECT_EQ (left, c.left);
    }
}

TEST (WrittenFileNames, AsideAndKeptNamesFitWhereverTheFileNameFitsAndAreNoPresetsFile)
{
    for (const auto* character : { "a", "\xc3\xa9", "\xe9\x9f\xb3" })
    {
        const std::string unit (character);
        for (std::string stem = unit; stem.size() + 5 <= 255; stem += unit)
        {
            const auto fileName = stem + ".json";
            for (const auto& name : { asideFileNameFor (fileName, 0x0badf00du), keptFileNameFor (fileName, 0x0badf00du) })
            {
                ASSERT_LE (name.size(), 255u) << fileName.size();
                EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (name.c_str(), (int) name.size())) << name;
                EXPECT_FALSE (isTemporaryFileName (name)) << name << ": the sweep would remove it";
                EXPECT_NE (PresetManager::sanitiseFileName (juce::String::fromUTF8 (name.c_str())), juce::String::fromUTF8 (name.c_str()))
                    << name << ": a preset's file could have it";
            }
        }
    }
    EXPECT_EQ (asideFileNameFor ("A.json", 0x1a2b3c4du), ".A.json 1a2b3c4d.aside");
    EXPECT_EQ (keptFileNameFor ("A.json", 0x1a2b3c4du), "A (kept 1a2b3c4d).json");
}

//==============================================================================
// Others write at a save's target after the save checked it: another instance
// saving a preset whose name gives the same file, the user putting their own
// file there, or removing the one checked. Unless the target is still the very
// file checked, as checked, whatever is there stays and the save fails. Each
// change is made while the temporary file is written, and again in the last
// instant before the rename, where only a file system that renames without
// replacing, or exchanges two names, can see it.
TEST_F (UserPresetDisk, WhatIsPutAtTheTargetWhileSavingStays)
{
    const auto target = inPresets ("User/Lead-A.json");
    enum class Found { nothing, ownFile, samePresetName, link };
    const auto otherPreset = [] (UserPresetDisk& t)
    {
        ASSERT_TRUE (t.inPresets ("User/Lead-A.json").replaceWithText (R"({"preset": {"name": "Lead:A", "numPoints": 2}})"));
    };
    const auto otherInstance = [] (UserPresetDisk&)
    {
        PresetManager other;
        other.createWorkingPreset ("Lead A", 5);
        ASSERT_TRUE (other.saveWorkingPreset ("User").wasOk());
    };
    const auto userRenamed = [] (UserPresetDisk& t) { ASSERT_TRUE (t.inPresets ("User/Lead-A.json").replaceWithText ("the user's own notes")); };
    const auto userInPlace = [] (UserPresetDisk& t) { writeInPlace (t.inPresets ("User/Lead-A.json"), "the user's own notes", 0); };
    const auto removed = [] (UserPresetDisk& t) { ASSERT_TRUE (t.inPresets ("User/Lead-A.json").deleteFile()); };
    const auto linked = [] (UserPresetDisk& t) { link (t.inPresets ("User/Lead-A.json"), t.outside.getChildFile ("Precious.json")); };

    struct Case
    {
        const char* what;
        Found found;
        std::function<void (UserPresetDisk&)> meanwhile;   // nullptr: nothing changes
        bool saved;
    };
    const Case cases[] {
        { "nothing there, nothing put there", Found::nothing, nullptr, true },
        { "nothing there, then another preset's file", Found::nothing, otherPreset, false },
        { "nothing there, then another instance's save of the same name", Found::nothing, otherInstance, false },
        { "nothing there, then the user's file", Found::nothing, userRenamed, false },
        { "nothing there, then a link", Found::nothing, linked, true },
        { "its own file, left as it was", Found::ownFile, nullptr, true },
        { "its own file, replaced by another preset's file", Found::ownFile, otherPreset, false },
        { "its own file, replaced by another instance's save of the same name", Found::ownFile, otherInstance, false },
        { "its own file, replaced by the user's file", Found::ownFile, userRenamed, false },
        { "its own file, written into by the user", Found::ownFile, userInPlace, false },
        { "its own file, removed", Found::ownFile, removed, false },
        { "a file of the same preset name, left as it was", Found::samePresetName, nullptr, true },
        { "a file of the same preset name, replaced by the user's file", Found::samePresetName, userRenamed, false },
        { "a file of the same preset name, removed", Found::samePresetName, removed, false },
        { "a link, left as it was", Found::link, nullptr, true },
        { "a link, replaced by the user's file", Found::link, userRenamed, false },
    };

    enum class Moment { whileWriting, beforeRenaming };
    struct Run
    {
        Moment moment;
        bool atomicRenames;
        const char* what;
    };
    // Without atomic renames, a file put there in the instant between the
    // last check and the rename is replaced: nothing else closes that gap.
    const Run runs[] {
        { Moment::whileWriting, true, "while the temporary file is written" },
        { Moment::beforeRenaming, true, "just before the rename" },
        { Moment::whileWriting, false, "while the temporary file is written, without atomic renames" },
    };

    const bool exchanges = exchangesNames (userPresets());
    for (const auto& run : runs)
    {
        if (run.moment == Moment::beforeRenaming && ! exchanges)
        {
            std::cout << "Not shown here, the file system has no atomic renames: a change " << run.what << std::endl;
            continue;
        }
        Platform::ConfinedFolder::setAtomicRenamesForTesting (run.atomicRenames);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + ", " + run.what);
            userPresets().deleteRecursively();
            ASSERT_TRUE (inPresets ("User").createDirectory().wasOk());
            const auto outsideBefore = outsideContents();

            PresetManager manager;
            if (c.found == Found::samePresetName)
                otherInstance (*this);
            if (c.found == Found::link)
                linked (*this);
            manager.createWorkingPreset ("Lead A", 3);
            if (c.found == Found::ownFile)
            {
                ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk());
                manager.workingPreset.states.getReference (0).getReference (0).gain = 6.0f;
            }

            bool changed = false;
            juce::String afterChange;
            const auto change = [&]
            {
                if (std::exchange (changed, true))
                    return;
                if (c.meanwhile != nullptr)
                    c.meanwhile (*this);
                afterChange = entryAt (target);
            };
            if (run.moment == Moment::whileWriting)
                setBeforeReplacingHookForTesting (change);
            else
                Platform::ConfinedFolder::setBeforeRenamingHookForTesting (change);
            const auto result = manager.saveWorkingPreset ("User");
            setBeforeReplacingHookForTesting ({});
            Platform::ConfinedFolder::setBeforeRenamingHookForTesting ({});

            ASSERT_TRUE (changed);
            if (c.saved)
            {
                EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
                EXPECT_EQ (entryAt (target), "file: " + PresetManager::presetToJson (manager.workingPreset));
            }
            else
            {
                EXPECT_EQ (result.getErrorMessage(), "Failed to write preset file");
                EXPECT_EQ (entryAt (target), afterChange);
            }
            // No temporary file left, and nothing else in the folder.
            const auto left = inPresets ("User").findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                 juce::File::FollowSymlinks::no);
            EXPECT_EQ (left.size(), target.exists() || isSymbolicLink (target) ? 1 : 0) << left.getFirst().getFileName();
            EXPECT_EQ (outsideContents(), outsideBefore);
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
        { folder.getChildFile (".Kick.json 1a2b3c4d.tmp"), 120, true },
        { folder.getChildFile (".Snare.json 00000000.tmp"), 3600, true },
        { folder.getChildFile ("...json 00000000.tmp"), 3600, true },
        { folder.getChildFile (".Kick.json 0badf00d.tmp"), 0, false },               // a save running right now
        { folder.getChildFile (".Hat.json 0badf00d.tmp"), 50, false },
        { folder.getChildFile (".Kick_temp1a2b3c4d.json"), 3600, false },            // presets that merely look alike
        { folder.getChildFile (".Kick_temp7.json"), 3600, false },
        { folder.getChildFile ("Kick.json 1a2b3c4d.tmp"), 3600, false },             // the user's files that look alike
        { folder.getChildFile (".Kick.json 1A2B3C4D.tmp"), 3600, false },
        { folder.getChildFile (".Kick.json 123456789.tmp"), 3600, false },
        { folder.getChildFile (".Kick.json 1a2b3c4.tmp"), 3600, false },
        { folder.getChildFile (".Kick.json-1a2b3c4d.tmp"), 3600, false },
        { folder.getChildFile (".Kick.json 1a2b3c4d.tmp.bak"), 3600, false },
        { folder.getChildFile (".Kick.json 1a2b3c4d.json"), 3600, false },
        { other.getChildFile (".Kick.json 1a2b3c4d.tmp"), 3600, false },              // not the folder saved into
    };
    for (const auto& e : entries)
    {
        writeFile (e.file, "left over");
        setAge (e.file, e.ageSeconds);
    }
    // A folder and a link of that pattern are not ours either.
    const auto namedFolder = folder.getChildFile (".Dir.json 1a2b3c4d.tmp");
    ASSERT_TRUE (namedFolder.createDirectory().wasOk());
    setAge (namedFolder, 3600);
    const auto namedLink = folder.getChildFile (".Link.json 1a2b3c4d.tmp");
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

TEST_F (UserPresetDisk, PresetsNamedLikeTemporaryFilesSurviveLaterSaves)
{
    // Names as earlier builds named their temporary files, and as this one does.
    const char* names[] { ".Mix_temp1", ".a_tempcafe", ".Verse_temp12345678", ".Kick_temp0badf00d", ".Kick.json 0badf00d.tmp" };
    for (const auto* name : names)
    {
        PresetManager manager;
        manager.createWorkingPreset (name, 2);
        ASSERT_TRUE (manager.saveWorkingPreset ("User").wasOk()) << name;
        const auto file = manager.getWorkingPresetFile ("User");
        ASSERT_TRUE (file.existsAsFile()) << name;
        setAge (file, 3600);
    }

    PresetManager later;
    later.createWorkingPreset ("Later", 2);
    ASSERT_TRUE (later.saveWorkingPreset ("User").wasOk());

    for (const auto* name : names)
        EXPECT_TRUE (inPresets ("User").getChildFile (PresetManager::sanitiseFileName (name) + ".json").existsAsFile()) << name;
    EXPECT_EQ (inPresets ("User").getNumberOfChildFiles (juce::File::findFiles, "*"), 6);
}

//==============================================================================
TEST (TemporaryFileNames, FitWhereverTheFileNameFitsAndAreRecognised)
{
    // One, two and three bytes a character; names up to the longest legal file name.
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
            EXPECT_EQ (temporary.rfind (" 0badf00d.tmp"), temporary.size() - 13) << temporary;
            if (fileName.size() + 14 <= 255)
                EXPECT_EQ (temporary, "." + fileName + " 0badf00d.tmp");
            else
                EXPECT_EQ (fileName.rfind (temporary.substr (1, temporary.size() - 14), 0), 0u) << "a prefix of whole characters";
        }
    }
    EXPECT_EQ (temporaryFileNameFor ("A.json", 0), ".A.json 00000000.tmp");
    EXPECT_FALSE (isTemporaryFileName ("A.json"));
}

TEST (TemporaryFileNames, NoPresetFileEverHasOne)
{
    // The names the sweep removes never come out of the preset file-name rule,
    // whatever the preset is called: also names made to look like them.
    juce::StringArray names { ".Mix_temp1", ".a_tempcafe", ".Verse_temp12345678", ".A_temp00000000", ". 00000000.tmp",
                              ".A.json 00000000.tmp", ".A.json 00000000", ".A.json\t00000000.tmp" };
    juce::Random random (23);
    const char* pieces[] { ".", " ", "_temp", ".tmp", ".json", "0", "a", "f", "0badf00d", ":", "-", "\xc2\xa0" };
    for (int i = 0; i < 5000; ++i)
    {
        juce::String name;
        for (int n = random.nextInt (8); --n >= 0;)
            name << juce::String (juce::CharPointer_UTF8 (pieces[random.nextInt ((int) std::size (pieces))]));
        names.add (name);
    }
    for (const auto& name : names)
    {
        const auto fileName = PresetManager::sanitiseFileName (name) + ".json";
        EXPECT_FALSE (isTemporaryFileName (fileName.toStdString())) << fileName;
    }
}

TEST_F (UserPresetDisk, NamesUpToTheSystemsLimitAreSaved)
{
    const auto cjk = juce::String (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"));   // three bytes
    const auto accented = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));  // two bytes
    struct Case { juce::String name; bool saved; };
    const Case cases[] {
        { juce::String::repeatedString ("a", 232), true },   // file names of 237 bytes
        { juce::String::repeatedString ("a", 249), true },   // 254
        { juce::String::repeatedString ("a", 250), true },   // 255, the longest there is
        { juce::String::repeatedString ("a", 251), false },  // 256
        { juce::String::repeatedString ("a", 255), false },
        { juce::String::repeatedString (cjk, 80), true },     // 245
        { juce::String::repeatedString (cjk, 83), true },     // 254
        { juce::String::repeatedString (cjk, 84), false },    // 257
        { juce::String::repeatedString (cjk, 85), false },    // 260
        { juce::String::repeatedString (accented, 125), true },   // 255
        { juce::String::repeatedString (accented, 126), false },  // 257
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
            EXPECT_EQ (result.getErrorMessage(), "Preset name is too long: a file name has at most 255 bytes, this one would have "
                                                 + juce::String (bytes));
            EXPECT_TRUE (files.isEmpty()) << bytes << " bytes: " << files[0].getFileName();
        }
    }
}

TEST_F (UserPresetDisk, PathLengthsHoldAtTheSystemsLimit)
{
    // Category folders whose path, or whose file's path, has exactly the given
    // number of bytes; the system's limit counts the terminating zero, so the
    // longest path there is has PATH_MAX - 1 bytes.
    const auto folderPathBytes = [this] (int length)
    {
        // Each folder adds a slash and its name.
        juce::StringArray pieces;
        for (int left = length - (int) userPresets().getFullPathName().getNumBytesAsUTF8(); left > 0;)
        {
            const int piece = left - 1 <= 150 ? left - 1 : 100;
            pieces.add (juce::String::repeatedString ("d", piece));
            left -= piece + 1;
        }
        return pieces.joinIntoString ("/");
    };
    const auto folderTooLong = juce::String ("Failed to create directory: File name too long");
    const auto fileTooLong = juce::String ("Preset name is too long for this folder: the file's path or name would be longer than the system allows");
    const auto name = juce::String::repeatedString ("n", 20);   // a file name of 25 bytes

    struct Case { int folderBytes; juce::String message; };
    const Case cases[] {
        { PATH_MAX - 2, fileTooLong },
        { PATH_MAX - 1, fileTooLong },    // the folder is made, the file cannot be
        { PATH_MAX, folderTooLong },
        { PATH_MAX + 1, folderTooLong },
        { PATH_MAX - 28, "" },            // a file path of PATH_MAX - 2 bytes
        { PATH_MAX - 27, "" },            // PATH_MAX - 1
        { PATH_MAX - 26, fileTooLong },   // PATH_MAX
    };
    for (const auto& c : cases)
    {
        userPresets().deleteRecursively();
        ASSERT_TRUE (userPresets().createDirectory().wasOk());
        const auto category = folderPathBytes (c.folderBytes);
        ASSERT_EQ ((int) (userPresets().getFullPathName() + "/" + category).getNumBytesAsUTF8(), c.folderBytes);

        const auto before = entriesBelowRoot();

        PresetManager manager;
        manager.createWorkingPreset (name, 2);
        const auto result = manager.saveWorkingPreset (category);
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.folderBytes << " bytes";
        if (c.message.isEmpty())
        {
            const auto file = manager.getWorkingPresetFile (category);
            EXPECT_TRUE (file.existsAsFile()) << c.folderBytes << " bytes";
            EXPECT_EQ ((int) file.getFullPathName().getNumBytesAsUTF8(), c.folderBytes + 26);
        }
        else
        {
            EXPECT_EQ (entriesBelowRoot(), before) << c.folderBytes << " bytes: a failed save leaves no folder";
        }
    }

    // A category folder's own name has at most NAME_MAX bytes, as a file's has.
    const std::pair<int, juce::String> folderNames[] { { NAME_MAX - 1, "" }, { NAME_MAX, "" }, { NAME_MAX + 1, folderTooLong } };
    for (const auto& [length, message] : folderNames)
    {
        userPresets().deleteRecursively();
        PresetManager manager;
        manager.createWorkingPreset (name, 2);
        const auto category = juce::String::repeatedString ("f", length);
        EXPECT_EQ (manager.saveWorkingPreset (category).getErrorMessage(), message) << length << " bytes";
        EXPECT_EQ (userPresets().getChildFile (category).isDirectory(), message.isEmpty()) << length << " bytes";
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
    const auto* tooLong = "Preset name is too long: a file name has at most 255 bytes, this one would have 305";
    const Case cases[] {
        { "a category too deep for any path", deep, "Kick", false, "Failed to create directory: File name too long" },
        { "a folder name too long deep down", juce::String::repeatedString ("deep/", 200) + juce::String::repeatedString ("x", 300),
          "Kick", false, "Failed to create directory: File name too long" },
        { "a file name too long in new folders", "New/Sub", juce::String::repeatedString ("n", 300), false, tooLong },
        { "new folders below an existing one", "Kept/New/Sub", juce::String::repeatedString ("n", 300), false, tooLong },
        { "a full disk in a new folder", "New", "Kick", true, "Failed to write preset file" },
        { "a new user presets folder", "New", juce::String::repeatedString ("n", 300), false, tooLong },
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
