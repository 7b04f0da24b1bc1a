// Input: the content of the crash report file an earlier load left at the
// report path. The steps the next load takes run as it takes them: abandoned
// temporaries are swept, the report is claimed and read as the upload's body.
// Nothing is posted: the claim is removed as a delivered upload removes it.
// A report of UTF-8 text must be read byte for byte, or the service gets
// another report than the one written.

#include "FuzzSupport.h"

#include "diagnostics/CrashReporter.h"
#include "diagnostics/PendingReports.h"
#include "text/Utf8.h"

#include <cstring>
#include <string_view>

#include <unistd.h>

namespace
{
    juce::File reportFile;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VorqFuzz::setUp();
    reportFile = Vorq::CrashReporter::getCrashReportFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Each input finds the folder as a crash left it: the report and nothing else.
    const auto folder = reportFile.getParentDirectory();
    folder.deleteRecursively();
    if (! folder.createDirectory() || ! VorqFuzz::writeFile (reportFile, data, size))
        VorqFuzz::fail ("the report could not be written");

    Vorq::PendingReports::removeAbandonedTemporaries (reportFile);
    const auto claimed = Vorq::PendingReports::claim (reportFile);
    if (claimed.size() != 1)
        VorqFuzz::fail ("the report left at the report path was not claimed once");

    const auto text = Vorq::PendingReports::read (claimed.front());
    if (! text.has_value())
        VorqFuzz::fail ("the claimed report could not be read");

    const auto* bytes = reinterpret_cast<const char*> (data);
    if (Vorq::isWellFormedUtf8 (bytes, size) && std::memchr (bytes, 0, size) == nullptr
        && std::string_view (text->toRawUTF8(), text->getNumBytesAsUTF8()) != std::string_view (bytes, size))
        VorqFuzz::fail ("the report read for upload is not the report written", *text);
    unlink (claimed.front().getFullPathName().toRawUTF8());
    return 0;
}
