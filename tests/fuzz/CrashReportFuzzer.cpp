// Input: the content of the crash report file an earlier load left at the
// report path. The steps the next load takes run as it takes them: abandoned
// temporaries are swept, the report is claimed and read, and the upload's
// body is built with the stack trace's names demangled. Nothing is posted:
// the claim is removed as a delivered upload removes it. A report that is
// strict JSON must stay so in the body, or the service cannot read it.

#include "FuzzSupport.h"

#include "../diagnostics/StrictJson.h"

#include "diagnostics/CrashReporter.h"
#include "diagnostics/PendingReports.h"
#include "diagnostics/StackTraceSymbols.h"

#include <unistd.h>

namespace
{
    juce::File reportFile;

    bool isStrictJson (const juce::String& text)
    {
        return Vorq::DiagnosticsTest::StrictJson::isValid (text.toStdString());
    }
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

    if (text->isNotEmpty())
    {
        const auto body = Vorq::StackTraceSymbols::demangleReport (*text);
        if (isStrictJson (*text) && ! isStrictJson (body))
            VorqFuzz::fail ("the upload of a report that is JSON is not", body);
    }
    unlink (claimed.front().getFullPathName().toRawUTF8());
    return 0;
}
