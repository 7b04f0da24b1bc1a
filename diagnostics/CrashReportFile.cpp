/*
 * Writes the crash report from inside a fatal-fault handler, using only fixed buffers and raw
 * POSIX calls on that path. CrashSnapshot::store and setReportFile fill the snapshot's buffers
 * ahead of time, where juce::String may still be used. write then builds a per-process temporary
 * name from the stored prefix, the process id and the extension, creates missing parent folders,
 * streams the JSON through FileWriter's 4 KiB buffer and renames the finished file over the
 * report. nameException and formatTimestamp turn a fault code and a clock reading into text in
 * caller-supplied buffers.
 */
#include "diagnostics/CrashReportFile.h"

#include "text/JsonEscapes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorq
{
namespace
{
    // One row of the table that nameException scans; codes must match exactly.
    struct NamedCode
    {
        std::uint32_t code;
        const char* name;
    };

    // Any code missing here is named by nameException as UNKNOWN_EXCEPTION_ followed by the code
    // in lower-case hex.
    constexpr NamedCode exceptionNames[] {
        { 0x80000002u, "DATATYPE_MISALIGNMENT" },
        { 0x80000003u, "BREAKPOINT" },
        { 0x80000004u, "SINGLE_STEP" },
        { 0xC0000005u, "ACCESS_VIOLATION" },
        { 0xC0000006u, "IN_PAGE_ERROR" },
        { 0xC000001Du, "ILLEGAL_INSTRUCTION" },
        { 0xC0000025u, "NONCONTINUABLE_EXCEPTION" },
        { 0xC0000026u, "INVALID_DISPOSITION" },
        { 0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED" },
        { 0xC000008Du, "FLT_DENORMAL_OPERAND" },
        { 0xC000008Eu, "FLT_DIVIDE_BY_ZERO" },
        { 0xC000008Fu, "FLT_INEXACT_RESULT" },
        { 0xC0000090u, "FLT_INVALID_OPERATION" },
        { 0xC0000091u, "FLT_OVERFLOW" },
        { 0xC0000092u, "FLT_STACK_CHECK" },
        { 0xC0000093u, "FLT_UNDERFLOW" },
        { 0xC0000094u, "INT_DIVIDE_BY_ZERO" },
        { 0xC0000095u, "INT_OVERFLOW" },
        { 0xC0000096u, "PRIV_INSTRUCTION" },
        { 0xC00000FDu, "STACK_OVERFLOW" },
    };

    // Digits in base 10 or 16 (lower case), without prefix or leading zeros;
    // returns the length.
    std::size_t writeNumber (std::uint64_t value, unsigned base, char* text) noexcept
    {
        // 20 places hold the largest 64-bit value in base 10; base 16 needs at most 16.
        char digits[20];
        std::size_t count = 0;
        // Digits come out least significant first, so they are collected here and copied reversed
        // below; the do-while makes zero print as "0". Example: 255 in base 16 gives "ff" and
        // returns 2. No terminator is written.
        do
        {
            digits[count++] = lowerHexDigit ((unsigned) (value % base));
            value /= base;
        } while (value != 0);
        for (std::size_t i = 0; i < count; ++i)
            text[i] = digits[count - 1 - i];
        return count;
    }

    // Fills exactly width characters from the right, zero-padding a short value: 7 with width 2
    // gives "07"; higher digits of a wider value are dropped.
    void writeDigits (char* text, long value, int width) noexcept
    {
        for (int i = width - 1; i >= 0; --i)
        {
            text[i] = (char) ('0' + value % 10);
            value /= 10;
        }
    }

    // Buffered writes to a file descriptor; remembers whether any write failed.
    class FileWriter
    {
    public:
        // The writer only writes to fd; opening and closing it are the caller's job.
        explicit FileWriter (int fileDescriptor) noexcept : fd (fileDescriptor) {}

        void raw (const char* text, std::size_t length) noexcept
        {
            for (std::size_t i = 0; i < length; ++i)
                put (text[i]);
        }

        void raw (const char* text) noexcept { raw (text, std::strlen (text)); }

        // A JSON string value: quoted, with tab, line feed, carriage return,
        // quote and backslash escaped by name and every other control
        // character as \u00XX, so the file stays valid JSON.
        void quoted (const char* text, std::size_t length) noexcept
        {
            put ('"');
            for (std::size_t i = 0; i < length; ++i)
            {
                char escaped[controlEscapeLength];
                // jsonEscapeOf fills escaped and returns its length when the byte needs an escape;
                // zero means the byte goes out unchanged.
                if (const auto escapedLength = jsonEscapeOf (static_cast<unsigned char> (text[i]), escaped); escapedLength > 0)
                    raw (escaped, escapedLength);
                else
                    put (text[i]);
            }
            put ('"');
        }

        void quoted (const char* text) noexcept { quoted (text, std::strlen (text)); }

        // A field that fails to load is written as an empty string, so the JSON stays well formed.
        void quoted (const CrashSnapshot::Field& field) noexcept
        {
            std::array<char, CrashSnapshot::Field::capacity> text {};
            std::size_t length = 0;
            if (! field.load (text.data(), length))
                length = 0;
            quoted (text.data(), length);
        }

        // Must be called once at the end: bytes still in the buffer reach the file only here. True
        // only when every write succeeded.
        bool finish() noexcept
        {
            flush();
            return ok;
        }

    private:
        // A full buffer is flushed before the byte is stored, so used never exceeds the 4096-byte
        // capacity.
        void put (char c) noexcept
        {
            if (used == buffer.size())
                flush();
            buffer[used++] = c;
        }

        // Retries on EINTR and continues after partial writes; a zero or failed write clears ok
        // and stops. The buffer is emptied either way, so after a failure later output is
        // discarded rather than retried.
        void flush() noexcept
        {
            std::size_t done = 0;
            while (ok && done < used)
            {
                const auto written = ::write (fd, buffer.data() + done, used - done);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    ok = false;
                else
                    done += (std::size_t) written;
            }
            used = 0;
        }

        int fd;
        std::array<char, 4096> buffer {};
        std::size_t used = 0;
        // Once false it stays false: flush then skips its loop, so nothing more reaches the file.
        bool ok = true;
    };

    // mkdir of every missing folder above the file.
    void createParentFolders (const char* path) noexcept
    {
        std::array<char, 4096> prefix {};
        const auto length = std::strlen (path);
        // Each '/' after the first character ends a folder prefix; starting at 1 skips the root.
        // Example: "/a/b/c.json" runs mkdir on "/a", then "/a/b". Results are ignored, so folders
        // that exist cost nothing, and the last component is never created. Characters from index
        // 4096 on are not scanned.
        for (std::size_t i = 1; i < length && i < prefix.size(); ++i)
        {
            if (path[i] != '/')
                continue;
            std::memcpy (prefix.data(), path, i);
            prefix[i] = '\0';
            mkdir (prefix.data(), 0755);
        }
    }

    // One member: two spaces, the key in quotes, a colon, the quoted field, then a comma and CR
    // LF. The key is written unescaped.
    void writeLine (FileWriter& out, const char* key, const CrashSnapshot::Field& value) noexcept
    {
        out.raw ("  \"");
        out.raw (key);
        out.raw ("\": ");
        out.quoted (value);
        out.raw (",\r\n");
    }
} // namespace

void CrashSnapshot::store (Field& field, const juce::String& text) noexcept
{
    // sizeInBytes counts the terminating zero, hence the minus one below.
    const auto utf8 = text.toUTF8();
    field.store (utf8.getAddress(), utf8.sizeInBytes() - 1);
}

bool CrashSnapshot::setReportFile (const juce::File& file) noexcept
{
    // All three paths are turned into UTF-8 bytes here, outside the handler, which cannot build
    // strings.
    const auto target = file.getFullPathName();
    const auto prefix = file.getSiblingFile (CrashReportFile::temporaryStem (file)).getFullPathName();
    // Copies the bytes with their terminator when they fit; otherwise empties the destination. An
    // empty report path or prefix later makes write return false. Example: a 4096-byte path needs
    // 4097 bytes with its terminator and is rejected.
    const auto fits = [] (const juce::String& text, auto& into)
    {
        const auto utf8 = text.toUTF8();
        const auto bytes = utf8.sizeInBytes();
        if (bytes > into.size())
        {
            into[0] = '\0';
            return false;
        }
        std::memcpy (into.data(), utf8.getAddress(), bytes);
        return true;
    };
    // The checks stop at the first failure, leaving the later buffers as they were.
    return target.isNotEmpty() && fits (target, reportPath) && fits (prefix, temporaryPrefix)
        && fits (file.getFileExtension(), temporaryExtension);
}

namespace CrashReportFile
{

juce::String temporaryStem (const juce::File& report)
{
    // Example: crash_report.json gives ".crash_report_temp"; the leading dot hides the file from
    // ordinary listings on POSIX systems.
    return "." + report.getFileNameWithoutExtension() + "_temp";
}

bool write (const CrashSnapshot& snapshot, const char* exceptionName, const char* stackTrace,
            std::int64_t millisSinceEpoch) noexcept
{
    const char* target = snapshot.reportPath.data();
    const char* prefix = snapshot.temporaryPrefix.data();
    // An empty buffer means setReportFile was not called or did not fit; nothing is written.
    if (target[0] == '\0' || prefix[0] == '\0')
        return false;

    // prefix, pid, extension: the process's own file, so two processes that
    // crash together each replace the report whole.
    char temporary[sizeof (snapshot.temporaryPrefix) + 24 + sizeof (snapshot.temporaryExtension)];
    // The buffer has room for the prefix, up to 20 decimal digits of the pid within the 24 spare
    // bytes, and the extension with its terminator, which the copy below includes (extension + 1).
    // Example: prefix ".../.crash_report_temp", pid 4711 and ".json" give
    // ".../.crash_report_temp4711.json".
    std::size_t used = std::strlen (prefix);
    std::memcpy (temporary, prefix, used);
    used += writeNumber ((std::uint64_t) getpid(), 10, temporary + used);
    const std::size_t extension = std::strlen (snapshot.temporaryExtension.data());
    std::memcpy (temporary + used, snapshot.temporaryExtension.data(), extension + 1);

    // Runs before open, so a missing report folder does not make the create fail; the temporary
    // file lies in the same folder as the report.
    createParentFolders (target);
    // A file left by an earlier process with this pid is ours to replace; a
    // link placed at the name is removed, never followed.
    unlink (temporary);
    // With the unlink above, O_EXCL means the file is newly created by this call; mode 0644 lets
    // the owner write and everyone read.
    const int fd = open (temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    // Write failures are checked once, at finish, not after each call.
    FileWriter out (fd);
    out.raw ("{\r\n");
    writeLine (out, "pluginVersion", snapshot.pluginVersion);
    writeLine (out, "buildDate", snapshot.buildDate);
    writeLine (out, "osName", snapshot.osName);
    writeLine (out, "osVersion", snapshot.osVersion);
    writeLine (out, "hostName", snapshot.hostName);
    writeLine (out, "hostVersion", snapshot.hostVersion);

    out.raw ("  \"exceptionType\": ");
    out.quoted (exceptionName);
    out.raw (",\r\n  \"errorMessage\": ");
    // errorMessage is CrashReportFile's fixed text, not a field of the snapshot.
    out.quoted (errorMessage);
    out.raw (",\r\n  \"stackTrace\": ");
    out.quoted (stackTrace);

    out.raw (",\r\n  \"breadcrumbs\": [");
    bool first = true;
    // first puts ", " between elements only, so a ring that yields no lines gives [].
    snapshot.breadcrumbs.forEach ([&] (const char* line, std::size_t length)
    {
        if (! first)
            out.raw (", ");
        first = false;
        out.quoted (line, length);
    });

    // formatTimestamp fills at most 30 bytes; 40 is the room its declaration asks for.
    char timestamp[40];
    formatTimestamp (millisSinceEpoch, snapshot.utcOffsetSeconds.load(), timestamp);
    out.raw ("],\r\n  \"crashTimestamp\": ");
    out.quoted (timestamp);
    out.raw ("\r\n}\r\n");

    // The result of close counts as well as the writes' before the rename.
    const bool written = out.finish();
    const bool closed = close (fd) == 0;
    // rename replaces the report in one step, so a reader sees the old report or the new one,
    // never a partial file; on any failure the temporary is removed and the old report stays.
    if (! written || ! closed || rename (temporary, target) != 0)
    {
        unlink (temporary);
        return false;
    }
    return true;
}

void nameException (std::uint32_t code, char* name) noexcept
{
    // The first entry with a matching code wins.
    for (const auto& entry : exceptionNames)
        if (entry.code == code)
        {
            std::strcpy (name, entry.name);
            return;
        }

    // Example: code 0x1234, not in the table, gives "UNKNOWN_EXCEPTION_1234". The longest result
    // is 18 prefix characters, 8 hex digits and the terminator, 27 bytes, within
    // exceptionNameCapacity of 40; the longest table name has 24 characters.
    constexpr char prefix[] = "UNKNOWN_EXCEPTION_";
    std::memcpy (name, prefix, sizeof (prefix) - 1);
    const auto digits = writeNumber (code, 16, name + sizeof (prefix) - 1);
    name[sizeof (prefix) - 1 + digits] = '\0';
}

void formatTimestamp (std::int64_t millisSinceEpoch, int utcOffsetSeconds, char* text) noexcept
{
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    const std::int64_t localMillis = millisSinceEpoch + (std::int64_t) utcOffsetSeconds * 1000;
    // Division truncates toward zero, so a time before the epoch gets a negative remainder; the
    // correction moves it into the previous day. Example: localMillis -1 gives days -1 and
    // millisOfDay 86399999, that is 23:59:59.999.
    std::int64_t days = localMillis / 86400000;
    std::int64_t millisOfDay = localMillis % 86400000;
    if (millisOfDay < 0)
    {
        millisOfDay += 86400000;
        --days;
    }

    // Counting from a March 1st start puts the leap day at a year's end; eras are 400-year blocks
    // of 146097 days, floored for negative days. Example: days 0 gives shifted 719468, era 4,
    // dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthIndex 10, day 1, month 1 and year 369 +
    // 1600 + 1 = 1970.
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const std::int64_t dayOfEra = shifted - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // monthIndex counts from March: 0 is March, 10 January and 11 February, which is why those two
    // months add one to the year below.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    // "YYYY-MM-DDTHH:MM:SS.mmm"
    writeDigits (text, (long) year, 4);
    text[4] = '-';
    writeDigits (text + 5, (long) month, 2);
    text[7] = '-';
    writeDigits (text + 8, (long) day, 2);
    text[10] = 'T';
    writeDigits (text + 11, (long) (millisOfDay / 3600000), 2);
    text[13] = ':';
    writeDigits (text + 14, (long) (millisOfDay / 60000 % 60), 2);
    text[16] = ':';
    writeDigits (text + 17, (long) (millisOfDay / 1000 % 60), 2);
    text[19] = '.';
    writeDigits (text + 20, (long) (millisOfDay % 1000), 3);

    // Example: millis 0 with offset 0 gives "1970-01-01T00:00:00.000Z", 24 characters plus the
    // terminator.
    if (utcOffsetSeconds == 0)
    {
        text[23] = 'Z';
        text[24] = '\0';
        return;
    }

    // The hour carries the sign and the minutes are unsigned, as JUCE writes them.
    const int minutes = utcOffsetSeconds / 60;
    const int hours = minutes / 60;
    text[23] = hours < 0 ? '-' : '+';
    writeDigits (text + 24, hours < 0 ? -hours : hours, 2);
    text[26] = ':';
    writeDigits (text + 27, (minutes < 0 ? -minutes : minutes) % 60, 2);
    text[29] = '\0';
}

} // namespace CrashReportFile
} // namespace Vorq
