/*
 * Checks that StackTraceSymbols::demangleReport rewrites the mangled names in a fault report's
 * "stackTrace" value into the runtime demangler's text and leaves every other byte of the report
 * alone. Each test builds a report with reportWithTrace and hands it to uploadBodyInChild, which
 * runs demangleReport through inChild with a 20-second argument and returns an Outcome holding the
 * sent text, any failure and the peak memory growth. framesOf reads the sent body back with JUCE's
 * JSON parser and splits the trace into frames, while StrictJson checks that a strict parser would
 * accept the body. The three tests cover hostile input (broken text, and names that blow up or
 * loop in the demangler), real frames, and a megabyte-long trace whose output size must stay
 * bounded.
 */
#include "DiagnosticsTestSupport.h"
#include "MangledNames.h"
#include "WorkInChild.h"

#include "diagnostics/StackTraceSymbols.h"

#include <string>
#include <vector>

namespace
{

using namespace Vorq;
using namespace Vorq::DiagnosticsTest;

// A report as the fault handler writes it, its "stackTrace" value holding
// rawTrace as it stands between the quotes (line feeds escaped as "\n");
// cut: the text ends there.
std::string reportWithTrace (const std::string& rawTrace, bool cut = false)
{
    // rawTrace is appended as it stands, so callers must pass text that is already escaped: "\\n"
    // in this source becomes a backslash and an n in the report, not a line feed. The whole trace
    // therefore sits on one line of the report.
    std::string report = "{\r\n  \"pluginVersion\": \"0.1.7\",\r\n  \"buildDate\": \"Jan 28 2026\",\r\n"
                         "  \"osName\": \"Linux\",\r\n  \"osVersion\": \"\",\r\n  \"hostName\": \"VST3\",\r\n"
                         "  \"hostVersion\": \"\",\r\n  \"exceptionType\": \"ACCESS_VIOLATION\",\r\n"
                         "  \"errorMessage\": \"Crash in Vorq plugin\",\r\n  \"stackTrace\": \"" + rawTrace;
    // Unless cut is set, the string is closed and two more fields follow, so the trace is not the
    // last value. When cut is set, the text ends inside the string with no closing quote or brace.
    if (! cut)
        report += "\",\r\n  \"breadcrumbs\": [\"Preset loaded: Init\"],\r\n"
                  "  \"crashTimestamp\": \"2026-01-28T14:04:05.123Z\"\r\n}\r\n";
    return report;
}

// What the upload sends for a report file holding these bytes.
Outcome uploadBodyInChild (const std::string& report)
{
    // Both the decoding and the demangling happen inside the lambda given to inChild, so a hang or
    // a large allocation shows up in the returned Outcome.
    return inChild ([&report]
    {
        return StackTraceSymbols::demangleReport (juce::String::fromUTF8 (report.data(), (int) report.size())).toStdString();
    }, std::chrono::seconds (20));
}

std::vector<std::string> framesOf (const std::string& body)
{
    std::vector<std::string> frames;
    // The trace is split on real line feeds with no quote characters. A trace that ends with a
    // line feed therefore yields a last, empty token, which is why each expected list ends with
    // "".
    for (const auto& frame : juce::StringArray::fromTokens (juce::JSON::parse (juce::String::fromUTF8 (body.data(), (int) body.size()))
                                                               ["stackTrace"].toString(), "\n", ""))
        frames.push_back (frame.toStdString());
    return frames;
}

// realFrame is the frame as the report holds it, including the escaped line feed. realFrameRead is
// the same frame after demangling, without the line feed, because framesOf splits on it.
const std::string realFrame = "55d0a0 _ZN4juce6StringC2ENS_16CharPointer_UTF8E\\n";
const std::string realFrameRead = "55d0a0 juce::String::String(juce::CharPointer_UTF8)";

TEST (StackTraceNames, HostileReportsAreSentPromptlyAndWhole)
{
    struct Case
    {
        const char* what;
        std::string report;
        // Empty: the report goes as it was read.
        std::vector<std::string> frames;
    };
    // The expected frames are the demangled real frame, then the hostile name unchanged, then the
    // empty token left by the final line feed. The case's what is filled in by the caller.
    const auto withHostileName = [] (const std::string& name)
    {
        return Case { "", reportWithTrace (realFrame + "55d0b0 " + name + "\\n"), { realFrameRead, "55d0b0 " + name, "" } };
    };
    // Every case here has an empty frames list, so the test requires the report to come back byte
    // for byte as it went in.
    std::vector<Case> cases {
        // JUCE's JSON reader took 0xA2 for a quote and recursed once per bracket.
        { "deep brackets after a lone continuation byte", reportWithTrace ("\xa2," + std::string (500000, '[')), {} },
        // ... and 0xB7 for the digit 7, overflowing its integer.
        { "digits after a lone continuation byte", reportWithTrace ("\xa2," + std::string (20, '\xb7')), {} },
        { "a fraction without digits", reportWithTrace ("\xa2,-." + std::string (40, '1')), {} },
        { "a character cut at the end of the text", reportWithTrace (realFrame + "\xe2\x82", true), {} },
        { "a character cut before the closing quote", reportWithTrace (realFrame + "\xe2\x82"), {} },
        { "an overlong character", reportWithTrace (realFrame + "\xc0\xaf"), {} },
        { "an encoded surrogate", reportWithTrace (realFrame + "\xed\xa0\x80"), {} },
        { "a byte beyond Unicode", reportWithTrace (realFrame + "\xf4\x90\x80\x80"), {} },
        { "an unknown escape", reportWithTrace (realFrame + "\\x41"), {} },
        { "a short unicode escape", reportWithTrace (realFrame + "\\u12\""), {} },
        { "a unicode escape that is no number", reportWithTrace (realFrame + "\\u12G4"), {} },
        { "a lone high surrogate", reportWithTrace (realFrame + "\\uD800"), {} },
        { "a high surrogate before another escape", reportWithTrace (realFrame + "\\uD800\\u0041"), {} },
        { "a lone low surrogate", reportWithTrace (realFrame + "\\uDC00"), {} },
        { "a backslash before the closing quote", reportWithTrace (realFrame + "\\", true) + "\"\r\n}\r\n", {} },
        { "a raw control character", reportWithTrace (realFrame + "\x01"), {} },
    };
    for (auto [what, name] : { std::pair<const char*, std::string> { "substitutions doubling 27 times (280 bytes)", doublingSubstitutions (27) },
                               { "substitutions doubling 50 times (538 bytes)", doublingSubstitutions (50) },
                               { "member pointers doubling 40 times (285 bytes)", nestedMemberPointers (40) },
                               { "a name the demangler loops on", nameTheDemanglerLoopsOn } })
    {
        // withHostileName leaves what empty, so the label is set on the copy before it is stored.
        auto c = withHostileName (name);
        c.what = what;
        cases.push_back (std::move (c));
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto sent = uploadBodyInChild (c.report);
        // The memory bound is checked before the failure is, so a child that fails still has its
        // growth reported.
        EXPECT_LT (sent.peakGrowthBytes, memoryForOneReport);
        if (! sent.failure.isEmpty())
        {
            ADD_FAILURE() << sent.failure;
            continue;
        }
        if (c.frames.empty())
        {
            EXPECT_TRUE (sent.text == c.report);
            continue;
        }
        // Only the hostile-name cases reach this point. The 1024-byte allowance covers the real
        // frame growing when it is demangled, because the hostile name itself goes out unchanged.
        EXPECT_TRUE (StrictJson::isValid (sent.text));
        EXPECT_EQ (framesOf (sent.text), c.frames);
        EXPECT_LT (sent.text.size(), c.report.size() + 1024);
    }
}

TEST (StackTraceNames, RealFramesReadAsTheDemanglerPrintsThem)
{
    // Names of this module's functions as its symbol tables hold them, and
    // the other kinds of frame the fault handler writes.
    const char* names[] {
        "_ZN14VorqCrashChild23crashThroughNullPointerEv",
        "_ZN4juce6StringC2ENS_16CharPointer_UTF8E",
        "_ZNK4juce3varcvbEv",
        "_ZN4Vorq13MorphEQEngine18processOversampledEN4juce3dsp10AudioBlockIfEEbRNS_8BandBankERKNS0_13BlockSettingsE",
        "_ZN4Vorq10PageEvents4tickERNS_18VorqAudioProcessorERKSt8functionIFvRKN4juce10IdentifierERKNS4_3varEEE.cold",
        "_ZN4Vorq12_GLOBAL__N_17processERNS_16EnvelopeFollowerERKNS0_5BlockEPS4_.constprop.0",
        "_ZN4juce12_GLOBAL__N_15Table14createMultiMapINS1_16extensionForTypeMUlT_E_EEESt8multimapINS_6StringES6_St4lessIS6_ESaISt4pairIKS6_S6_EEEOS3_.constprop.0",
        // Printed in a scope the demangler saved: the lambda of openArchiveOnce.
        "_ZZNSt9once_flag18_Prepare_executionC4IZSt9call_onceIZN4Vorq14FrontEndAssets15openArchiveOnceEvEUlvE_JEEvRS_OT_DpOT0_EUlvE_EERS7_ENUlvE_4_FUNEv",
        "_ZN4juce10ScopeGuardIZNS_12ListenerListINS_23WebViewLifetimeListenerENS_5ArrayIPS2_NS_20DummyCriticalSectionELi0EEEE20callCheckedExcludingIZNS7_20callCheckedExcludingINS7_19DummyBailOutCheckerEJPNS_19WebBrowserComponentEEJSC_EEEvS4_RKT_MS2_FvDpT0_EDpOT1_EUlRS2_E_SA_EEvS4_RKT0_OSD_EUlvE_ED2Ev",
        "_ZNSt17_Function_handlerIFvN4juce3varEEZNS0_14WebSliderRelay12buildOptionsERKNS0_19WebBrowserComponent7OptionsEEUlT_E_E9_M_invokeERKSt9_Any_dataOS1_",
        // Reckoned at 439 KB, the most of any function of this module's
        // builds (it demangles to 1.2 KB).
        "_ZZN4juce9Component17MouseListenerList14sendMouseEventIMNS_13MouseListenerEFvRKNS_10MouseEventERKNS_17MouseWheelDetailsEEJS9_EEEvRNS_16HierarchyCheckerEOT_DpOT0_ENKUlRSE_T0_E_clIS0_ZNS2_ISB_JS9_EEEvSD_SF_SI_EUlSJ_E0_EEDaSJ_SK_",
        "_ZTVN4juce9ComponentE",
        "main",
        "__libc_start_main",
        "<unknown>",
    };
    std::string trace;
    std::vector<std::string> expected;
    for (const auto* name : names)
    {
        trace += "7f00 " + std::string (name) + "\\n";
        // When the demangler gives nothing, as for "main" or "<unknown>", the frame is expected
        // exactly as it was written.
        expected.push_back ("7f00 " + demangledByTheRuntime (name).value_or (name));
    }
    // Escapes and characters outside the names read back as they were.
    trace += "7f01 caf\\u00e9\\t\\ud83d\\ude00 \\\"q\\\" \\/ \xc3\xa9\\\\\\n";
    expected.push_back ("7f01 caf\xc3\xa9\t\xf0\x9f\x98\x80 \"q\" / \xc3\xa9\\");
    // This is the empty token that follows the final escaped line feed.
    expected.push_back ("");

    const auto report = reportWithTrace (trace);
    const auto sent = uploadBodyInChild (report);
    ASSERT_TRUE (sent.failure.isEmpty()) << sent.failure;
    ASSERT_TRUE (StrictJson::isValid (sent.text)) << sent.text;
    EXPECT_EQ (framesOf (sent.text), expected);
    // If the runtime demangler failed here, expected would simply repeat the mangled name and the
    // comparison above would prove nothing. This check rules that out.
    EXPECT_NE (expected[0], "7f00 " + std::string (names[0]));

    // Every other line goes as it was written.
    const auto sentLines = juce::StringArray::fromTokens (juce::String::fromUTF8 (sent.text.data(), (int) sent.text.size()), "\n", "");
    // The sizes must match, so demangling must add no raw line feed. Lines are compared one for
    // one, and only the stackTrace line may differ.
    const auto reportLines = juce::StringArray::fromTokens (juce::String::fromUTF8 (report.data(), (int) report.size()), "\n", "");
    ASSERT_EQ (sentLines.size(), reportLines.size());
    for (int i = 0; i < reportLines.size(); ++i)
    {
        if (! reportLines[i].startsWith ("  \"stackTrace\""))
        {
            EXPECT_EQ (sentLines[i], reportLines[i]);
        }
    }
}

TEST (StackTraceNames, AMegabyteOfFramesIsSentInLinearTime)
{
    // Each frame demangles to 80 characters: megabytes of names, escaped and
    // joined, once took minutes. Names past the trace's budget stay mangled.
    const std::string frame = "55d0a0 _ZNSsC2Ev\\n";
    std::string trace;
    while (trace.size() + frame.size() < 1000 * 1000)
        trace += frame;
    const auto report = reportWithTrace (trace);
    const auto sent = uploadBodyInChild (report);
    ASSERT_TRUE (sent.failure.isEmpty()) << sent.failure;
    EXPECT_LT (sent.peakGrowthBytes, memoryForOneReport);
    ASSERT_TRUE (StrictJson::isValid (sent.text));
    // The body may grow by at most 4 MiB over the report, which is the room that names demangled
    // within the budget can take.
    EXPECT_LT (sent.text.size(), report.size() + 4 * 1024 * 1024);

    const auto frames = framesOf (sent.text);
    // The split gives one token per frame plus the empty token after the final line feed: 55555 +
    // 1 = 55556.
    ASSERT_EQ (frames.size(), trace.size() / frame.size() + 1);
    // value() throws if the demangler refuses the name, so the test fails instead of comparing
    // against nothing.
    const auto readable = "55d0a0 " + demangledByTheRuntime ("_ZNSsC2Ev").value();
    EXPECT_EQ (frames.front(), readable);
    for (const auto& line : frames)
    {
        // Past the budget a frame must stay fully mangled. No line may come out cut or
        // half-rewritten.
        if (! line.empty() && line != readable)
        {
            ASSERT_EQ (line, "55d0a0 _ZNSsC2Ev");
        }
    }
}

} // namespace
