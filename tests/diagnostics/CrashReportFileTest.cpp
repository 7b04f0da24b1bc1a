/*
 * Tests the pieces of crash reporting meant to run inside a fault handler: exception-code names,
 * mapping a signal to an exception, JSON escaping, reading the OS version, timestamp text, the
 * SignalSafeText buffer and CrashReportFile::write. The fixture fills a CrashSnapshot with fixed
 * fields and points it at a report path below a temporary folder. Each write test reads the file
 * back, checks it is strict JSON that ends in "}\r\n" with only CR LF breaks, and splits it into
 * lines. Two tests run concurrency: a writer thread against reads by load, and forked processes
 * writing one path while the parent reads it, to show a reader never sees a partial text or file.
 */
#include "StrictJson.h"
#include "WorkInChild.h"

#include "diagnostics/CrashReporter.h"
#include "platform/FatalSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace Vorq;
using DiagnosticsTest::StrictJson;
using DiagnosticsTest::inChild;

TEST (CrashReportNames, ExceptionCodesByName)
{
    const std::pair<juce::uint32, const char*> cases[] {
        { 0x80000002u, "DATATYPE_MISALIGNMENT" }, { 0x80000003u, "BREAKPOINT" },
        { 0x80000004u, "SINGLE_STEP" }, { 0xC0000005u, "ACCESS_VIOLATION" },
        { 0xC0000006u, "IN_PAGE_ERROR" }, { 0xC000001Du, "ILLEGAL_INSTRUCTION" },
        { 0xC0000025u, "NONCONTINUABLE_EXCEPTION" }, { 0xC0000026u, "INVALID_DISPOSITION" },
        { 0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED" }, { 0xC000008Du, "FLT_DENORMAL_OPERAND" },
        { 0xC000008Eu, "FLT_DIVIDE_BY_ZERO" }, { 0xC000008Fu, "FLT_INEXACT_RESULT" },
        { 0xC0000090u, "FLT_INVALID_OPERATION" }, { 0xC0000091u, "FLT_OVERFLOW" },
        { 0xC0000092u, "FLT_STACK_CHECK" }, { 0xC0000093u, "FLT_UNDERFLOW" },
        { 0xC0000094u, "INT_DIVIDE_BY_ZERO" }, { 0xC0000095u, "INT_OVERFLOW" },
        { 0xC0000096u, "PRIV_INSTRUCTION" }, { 0xC00000FDu, "STACK_OVERFLOW" },
        // Unnamed codes: lower-case hexadecimal without prefix or leading zeros.
        { 0xC0000409u, "UNKNOWN_EXCEPTION_c0000409" }, { 0x0u, "UNKNOWN_EXCEPTION_0" },
        { 0x1Fu, "UNKNOWN_EXCEPTION_1f" }, { 0xFFFFFFFFu, "UNKNOWN_EXCEPTION_ffffffff" },
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ (CrashReporter::exceptionCodeToString (code), name) << std::hex << code;
}

TEST (CrashReportNames, SignalsMapToTheExceptionTheyStandFor)
{
    // This value is passed as the stack pointer at the time of the fault, and the SIGSEGV cases
    // set their fault addresses relative to it.
    constexpr std::uintptr_t sp = 0x7ffd00100000;
    struct Case
    {
        int signal, code;
        std::uintptr_t faultAddress;
        const char* name;
    };
    // A SEGV_MAPERR fault inside the 64 KiB window below sp counts as a stack overflow. Both sp -
    // 8 and sp - 65536 do, while sp - 65537 and address 0 give ACCESS_VIOLATION. SI_USER gives
    // ACCESS_VIOLATION even at sp. SIGABRT maps to the same unnamed code the crash child's abort
    // mode reports.
    const Case cases[] {
        { SIGSEGV, SEGV_MAPERR, 0, "ACCESS_VIOLATION" },
        { SIGSEGV, SEGV_ACCERR, 0x1000, "ACCESS_VIOLATION" },
        { SIGSEGV, SEGV_MAPERR, sp - 8, "STACK_OVERFLOW" },
        { SIGSEGV, SEGV_MAPERR, sp - 64 * 1024, "STACK_OVERFLOW" },
        { SIGSEGV, SEGV_MAPERR, sp - 64 * 1024 - 1, "ACCESS_VIOLATION" },
        { SIGSEGV, SI_USER, sp, "ACCESS_VIOLATION" },
        { SIGBUS, BUS_ADRALN, 0x1001, "DATATYPE_MISALIGNMENT" },
        { SIGBUS, BUS_ADRERR, 0x1000, "IN_PAGE_ERROR" },
        { SIGILL, ILL_ILLOPN, 0, "ILLEGAL_INSTRUCTION" },
        { SIGILL, ILL_PRVOPC, 0, "PRIV_INSTRUCTION" },
        { SIGFPE, FPE_INTDIV, 0, "INT_DIVIDE_BY_ZERO" },
        { SIGFPE, FPE_INTOVF, 0, "INT_OVERFLOW" },
        { SIGFPE, FPE_FLTDIV, 0, "FLT_DIVIDE_BY_ZERO" },
        { SIGFPE, FPE_FLTOVF, 0, "FLT_OVERFLOW" },
        { SIGFPE, FPE_FLTUND, 0, "FLT_UNDERFLOW" },
        { SIGFPE, FPE_FLTRES, 0, "FLT_INEXACT_RESULT" },
        { SIGFPE, FPE_FLTINV, 0, "FLT_INVALID_OPERATION" },
        { SIGFPE, FPE_FLTSUB, 0, "ARRAY_BOUNDS_EXCEEDED" },
        { SIGABRT, SI_TKILL, 0, "UNKNOWN_EXCEPTION_c0000409" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CrashReporter::exceptionCodeToString (Platform::exceptionCodeForSignal (c.signal, c.code, c.faultAddress, sp)),
                   c.name) << "signal " << c.signal << " code " << c.code;
}

TEST (CrashReportText, EscapingKeepsTheTextValidJson)
{
    const std::pair<juce::String, juce::String> cases[] {
        { "plain", "plain" },
        { "a\tb\nc\rd", "a\\tb\\nc\\rd" },
        { "say \"hi\" \\ bye", "say \\\"hi\\\" \\\\ bye" },
        { juce::String::fromUTF8 ("\x01" "x" "\x1f"), "\\u0001x\\u001f" },
        { juce::String::fromUTF8 ("\x7f caf\xc3\xa9"), juce::String::fromUTF8 ("\x7f caf\xc3\xa9") },
        { {}, {} },
    };
    for (const auto& [text, expected] : cases)
    {
        const auto escaped = CrashReporter::escapeJsonString (text);
        EXPECT_EQ (escaped, expected);
        // Parsing the escaped text inside quotes with the strict parser shows that it forms one
        // valid JSON string.
        EXPECT_TRUE (StrictJson::isValid (("\"" + escaped + "\"").toStdString())) << escaped;
    }
}

TEST (CrashReportText, EscapingMegabytesTakesLinearTime)
{
    // Six megabytes, a third of them to escape: escaping must cost time linear
    // in the text (an append that measures the whole string each time does not).
    std::string text;
    // The text is 400000 copies of a short pattern in which quotes, a tab, a backslash, a newline
    // and a control byte all need escaping.
    for (int i = 0; i < 400000; ++i)
        text += "frame \"a\"\t\\b\n\x01";
    // inChild runs the work with a twenty-second limit. A non-empty failure text means the work
    // did not finish properly, and that fails the test.
    const auto escaped = inChild ([&text]
    {
        return CrashReporter::escapeJsonString (juce::String::fromUTF8 (text.data(), (int) text.size())).toStdString();
    }, std::chrono::seconds (20));
    ASSERT_TRUE (escaped.failure.isEmpty()) << escaped.failure;
    EXPECT_TRUE (StrictJson::isValid ("\"" + escaped.text + "\""));
    // Parsing the escaped text back inside a JSON array must give the original bytes exactly, so
    // escaping loses nothing.
    EXPECT_EQ (juce::JSON::parse ("[\"" + juce::String::fromUTF8 (escaped.text.data(), (int) escaped.text.size()) + "\"]")[0].toString().toStdString(),
               text);
}

TEST (CrashReportText, OperatingSystemVersion)
{
    // Only a name containing "Windows" with a capital W, followed by a number, yields a version. A
    // bare, lower-case or empty name yields an empty text.
    const std::pair<const char*, const char*> cases[] {
        { "Windows 11", "11" }, { "Windows 10", "10" }, { "Microsoft Windows 7", "7" },
        { "Windows", "" }, { "Linux", "" }, { "windows 11", "" }, { "", "" },
    };
    for (const auto& [name, version] : cases)
        EXPECT_EQ (CrashReporter::osVersionFromName (name), version) << name;
}

TEST (CrashReportText, TimestampsAsJuceWritesThem)
{
    struct Case
    {
        std::int64_t millis;
        int offsetSeconds;
        const char* text;
    };
    // A non-zero offset moves the clock time and is written as ±HH:MM, while zero is written as Z.
    // For example, 19800 s is 5 h 30 min, so 14:04 becomes 19:34 with +05:30. A 60 s offset at
    // 23:59:59.999 carries into the next day and month, written +00:01.
    const Case cases[] {
        { 0, 0, "1970-01-01T00:00:00.000Z" },
        { 1769609045123, 0, "2026-01-28T14:04:05.123Z" },
        { 1769609045123, 3600, "2026-01-28T15:04:05.123+01:00" },
        { 1769609045123, -5 * 3600, "2026-01-28T09:04:05.123-05:00" },
        { 1769609045123, 19800, "2026-01-28T19:34:05.123+05:30" },
        { 1709251199999, 0, "2024-02-29T23:59:59.999Z" },
        { 1709251199999, 60, "2024-03-01T00:00:59.999+00:01" },
        { 1769609045123, -14 * 3600, "2026-01-28T00:04:05.123-14:00" },
    };
    for (const auto& c : cases)
    {
        // The longest form, such as "...T19:34:05.123+05:30", is 29 characters plus the
        // terminator, which fits in 40 bytes.
        char text[40];
        CrashReportFile::formatTimestamp (c.millis, c.offsetSeconds, text);
        EXPECT_STREQ (text, c.text);
    }

    // And the same text as JUCE's own form in this machine's time zone.
    for (const std::int64_t millis : { std::int64_t (0), std::int64_t (1769609045123), std::int64_t (1719800000001) })
    {
        // For each moment, the offset comes from JUCE's Time in this machine's time zone, and the
        // result must match toISO8601 (true) exactly.
        const juce::Time time (millis);
        char text[40];
        CrashReportFile::formatTimestamp (millis, time.getUTCOffsetSeconds(), text);
        EXPECT_EQ (juce::String (text), time.toISO8601 (true));
    }
}

TEST (CrashSnapshotText, AReaderSeesWholeTextsOnly)
{
    // The fault handler may read a field while the message thread rewrites it.
    SignalSafeText<64> text;
    // The writer stores lines of one repeated letter, 1 to 64 bytes long, changing the letter and
    // the length on every store.
    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            const std::string line ((std::size_t) (1 + i % 64), (char) ('a' + i % 26));
            text.store (line.data(), line.size());
        }
        done = true;
    });

    int torn = 0;
    const auto readOnce = [&]
    {
        char copy[64];
        std::size_t length = 0;
        // A false load returns no copy, so this round has nothing to check, and it is not counted
        // as torn.
        if (! text.load (copy, length))
            return;
        // Every stored line is a single letter repeated, so any byte that differs from the first
        // proves the copy mixed two stores.
        if (length != 0 && std::count (copy, copy + length, copy[0]) != (long) length)
            ++torn;
    };
    while (! done)
        readOnce();
    writer.join();
    // One last read after join checks the final store once the writer has stopped.
    readOnce();
    EXPECT_EQ (torn, 0);
}

TEST (CrashSnapshotText, KeepsUpToItsCapacityCutAtACharacterBoundary)
{
    const juce::String e = juce::String::fromUTF8 ("\xc3\xa9");
    // The capacity is 8 bytes: 7 or 8 ASCII letters are kept whole and a ninth is dropped.
    // "abcdef" plus é is exactly 8 bytes, while "abcdefg" plus é would be 9, so the é is dropped
    // whole.
    const std::pair<juce::String, juce::String> cases[] {
        { "abcdefg", "abcdefg" },
        { "abcdefgh", "abcdefgh" },
        { "abcdefghi", "abcdefgh" },
        // A two-byte character that ends at the capacity stays; one that
        // would cross it goes whole.
        { "abcdef" + e, "abcdef" + e },
        { "abcdefg" + e, "abcdefg" },
    };
    for (const auto& [stored, kept] : cases)
    {
        SignalSafeText<8> text;
        const auto utf8 = stored.toStdString();
        text.store (utf8.data(), utf8.size());
        char copy[8];
        std::size_t length = 0;
        ASSERT_TRUE (text.load (copy, length));
        EXPECT_EQ (juce::String::fromUTF8 (copy, (int) length), kept) << stored;
    }
}

struct CrashReportFileFormat : ::testing::Test
{
    juce::TemporaryFile folder;
    CrashSnapshot snapshot;
    // Neither folder above the report exists at SetUp, so setReportFile or the write has to create
    // them for the tests to pass.
    juce::File report = folder.getFile().getChildFile ("a").getChildFile ("Vorq").getChildFile ("crash_report.json");

    void SetUp() override
    {
        CrashSnapshot::store (snapshot.pluginVersion, "0.1.7");
        CrashSnapshot::store (snapshot.buildDate, "Jan 28 2026");
        CrashSnapshot::store (snapshot.osName, "Linux");
        CrashSnapshot::store (snapshot.hostName, "VST3");
        ASSERT_TRUE (snapshot.setReportFile (report));
    }

    // The write creates nested folders and files, so the temporary path is removed recursively
    // rather than as one file.
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::StringArray writeAndReadLines (const char* exceptionName, const char* stackTrace)
    {
        // Every write in these tests uses the same fixed time in milliseconds, so the timestamp
        // line can be checked by its prefix.
        EXPECT_TRUE (CrashReportFile::write (snapshot, exceptionName, stackTrace, 1769609045123));
        juce::MemoryBlock bytes;
        report.loadFileAsData (bytes);
        const auto text = bytes.toString();
        EXPECT_TRUE (StrictJson::isValid (text.toStdString())) << text;
        EXPECT_TRUE (text.endsWith ("}\r\n"));
        // Every line ends with CR LF, and no value carries a raw line break.
        EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << text;
        // Cutting at the last CR LF drops the empty piece after the final break. Splitting on LF
        // and trimming CR then gives the thirteen lines without their endings.
        auto lines = juce::StringArray::fromTokens (text.upToLastOccurrenceOf ("\r\n", false, false), "\n", "");
        for (auto& line : lines)
            line = line.trimCharactersAtEnd ("\r");
        return lines;
    }
};

TEST_F (CrashReportFileFormat, ThirteenLinesInTheirOrder)
{
    // The ring holds 50 crumbs, so of the 51 added, P1 is dropped and the list starts at P2.
    for (int i = 1; i <= 51; ++i)
        snapshot.breadcrumbs.add (("Preset loaded: P" + std::to_string (i)).c_str(), ("Preset loaded: P" + std::to_string (i)).size());

    const auto lines = writeAndReadLines ("ACCESS_VIOLATION", "4010ab main\n4010cd <unknown>\n");
    ASSERT_EQ (lines.size(), 13);
    EXPECT_EQ (lines[0], "{");
    EXPECT_EQ (lines[1], "  \"pluginVersion\": \"0.1.7\",");
    EXPECT_EQ (lines[2], "  \"buildDate\": \"Jan 28 2026\",");
    EXPECT_EQ (lines[3], "  \"osName\": \"Linux\",");
    EXPECT_EQ (lines[4], "  \"osVersion\": \"\",");
    EXPECT_EQ (lines[5], "  \"hostName\": \"VST3\",");
    EXPECT_EQ (lines[6], "  \"hostVersion\": \"\",");
    EXPECT_EQ (lines[7], "  \"exceptionType\": \"ACCESS_VIOLATION\",");
    EXPECT_EQ (lines[8], "  \"errorMessage\": \"Crash in Vorq plugin\",");
    EXPECT_EQ (lines[9], "  \"stackTrace\": \"4010ab main\\n4010cd <unknown>\\n\",");
    EXPECT_TRUE (lines[10].startsWith ("  \"breadcrumbs\": [\"Preset loaded: P2\", \"Preset loaded: P3\", "));
    EXPECT_TRUE (lines[10].endsWith (", \"Preset loaded: P51\"],"));
    // Dropping the trailing comma and wrapping the line in braces turns it into a JSON object that
    // can be parsed alone.
    const auto list = juce::JSON::parse ("{" + lines[10].dropLastCharacters (1) + "}")["breadcrumbs"];
    ASSERT_TRUE (list.isArray());
    EXPECT_EQ (list.size(), 50);
    EXPECT_TRUE (lines[11].startsWith ("  \"crashTimestamp\": \"2026-01-28T"));
    EXPECT_EQ (lines[12], "}");
    // Only the report is left in its folder: the write leaves no temporary file behind.
    EXPECT_EQ (report.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (CrashReportFileFormat, EmptyBreadcrumbsAndEscapedValues)
{
    // Quote, backslash, tab, newline, CR and a control byte must each take their JSON escape on
    // the hostName line.
    CrashSnapshot::store (snapshot.hostName, juce::String::fromUTF8 ("a\"b\\c\td\ne\rf\x01g"));
    const auto lines = writeAndReadLines ("STACK_OVERFLOW", "");
    ASSERT_EQ (lines.size(), 13);
    EXPECT_EQ (lines[5], "  \"hostName\": \"a\\\"b\\\\c\\td\\ne\\rf\\u0001g\",");
    EXPECT_EQ (lines[9], "  \"stackTrace\": \"\",");
    EXPECT_EQ (lines[10], "  \"breadcrumbs\": [],");
}

TEST_F (CrashReportFileFormat, LongBreadcrumbsAreCutAtACharacterBoundary)
{
    // 300 two-byte characters: 600 bytes, more than a slot holds.
    juce::String line;
    for (int i = 0; i < 300; ++i)
        line << juce::String::fromUTF8 ("\xc3\xa9");
    const auto utf8 = line.toStdString();
    snapshot.breadcrumbs.add (utf8.data(), utf8.size());

    const auto lines = writeAndReadLines ("ACCESS_VIOLATION", "");
    const auto kept = lines[10].fromFirstOccurrenceOf ("[\"", false, false).upToFirstOccurrenceOf ("\"]", false, false);
    // Each é is two bytes, so a slot of lineCapacity bytes keeps lineCapacity / 2 of them, and no
    // character is split.
    EXPECT_EQ (kept.length(), (int) BreadcrumbRing::lineCapacity / 2);
    EXPECT_TRUE (line.startsWith (kept));
}

TEST_F (CrashReportFileFormat, AnExistingReportIsReplacedWhole)
{
    report.getParentDirectory().createDirectory();
    // The old text is 30000 bytes, much longer than a new report. Any of it left after the new
    // text would break the JSON and the line count.
    report.replaceWithText (juce::String::repeatedString ("old", 10000));
    const auto lines = writeAndReadLines ("ACCESS_VIOLATION", "");
    EXPECT_EQ (lines.size(), 13);
}

TEST_F (CrashReportFileFormat, ProcessesCrashingTogetherEachReplaceTheReportWhole)
{
    // Host processes that crash at the same moment write the one report path.
    for (int i = 1; i <= 50; ++i)
        snapshot.breadcrumbs.add (std::string (200, (char) ('a' + i % 26)).c_str(), 200);
    // Each child gets its own hostName, stored just before its fork, so every whole file names one
    // writer.
    constexpr int writers = 4;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w)
    {
        CrashSnapshot::store (snapshot.hostName, "writer " + juce::String (w));
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            bool all = true;
            for (int i = 0; i < 300; ++i)
                all = CrashReportFile::write (snapshot, "ACCESS_VIOLATION", "4010ab main\n", 0) && all;
            // _exit ends the forked child without running the test program's exit handlers, which
            // belong to the parent.
            _exit (all ? 0 : 1);
        }
        children.push_back (child);
    }

    int reads = 0, broken = 0;
    const auto readOnce = [&]
    {
        // One open file: before the first writer's rename there is nothing to read.
        juce::FileInputStream in (report);
        if (! in.openedOk())
            return;
        const auto text = in.readEntireStreamAsString();
        ++reads;
        // A file written only partly, or made of pieces from two writers, fails the strict parse
        // or lacks a writer's hostName.
        const bool whole = StrictJson::isValid (text.toStdString())
                        && juce::JSON::parse (text)["hostName"].toString().startsWith ("writer ");
        broken += whole ? 0 : 1;
    };
    for (auto& child : children)
    {
        int status = 0;
        // WNOHANG only polls, so the parent keeps reading the report for as long as each child is
        // still writing.
        while (waitpid (child, &status, WNOHANG) == 0)
            readOnce();
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }
    readOnce();
    EXPECT_GT (reads, 0);
    EXPECT_EQ (broken, 0) << "of " << reads << " reads";
    // Each writer's temporary file went into the report.
    EXPECT_EQ (report.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 1);
    // Counting once without hidden files and once with them shows that no temporary file of any
    // kind was left.
    EXPECT_EQ (report.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (CrashReportFileFormat, ALinkAtTheTemporaryNameIsNotFollowed)
{
    const auto elsewhere = folder.getFile().getChildFile ("elsewhere.txt");
    ASSERT_TRUE (report.getParentDirectory().createDirectory());
    ASSERT_TRUE (elsewhere.replaceWithText ("keep me"));
    // This is the name the write would use for its temporary file in this process: the stem, the
    // process id and the report's extension.
    const auto temporary = report.getSiblingFile (CrashReportFile::temporaryStem (report)
                                                  + juce::String ((int) getpid()) + report.getFileExtension());
    // A link placed at the temporary name points at another file. The write must neither write
    // through the link to that file nor leave the link in place.
    ASSERT_TRUE (elsewhere.createSymbolicLink (temporary, true));

    EXPECT_EQ (writeAndReadLines ("ACCESS_VIOLATION", "").size(), 13);
    EXPECT_EQ (elsewhere.loadFileAsString(), "keep me");
    EXPECT_FALSE (temporary.exists() || temporary.isSymbolicLink());
}

TEST_F (CrashReportFileFormat, NothingIsWrittenWhereTheFolderCannotBeMade)
{
    // A file stands where the report's folder should be.
    report.getParentDirectory().getParentDirectory().createDirectory();
    // A plain file stands at the folder's path, so the folder cannot be made. The write must fail
    // and leave that file as it was.
    report.getParentDirectory().replaceWithText ("in the way");
    EXPECT_FALSE (CrashReportFile::write (snapshot, "ACCESS_VIOLATION", "", 0));
    EXPECT_EQ (report.getParentDirectory().loadFileAsString(), "in the way");

    // A snapshot that was never given a report file has nowhere to write, so write returns false.
    CrashSnapshot withoutFolder;
    EXPECT_FALSE (CrashReportFile::write (withoutFolder, "ACCESS_VIOLATION", "", 0));
}

} // namespace
