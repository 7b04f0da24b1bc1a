#include "diagnostics/StackTraceSymbols.h"

#include "diagnostics/CrashReporter.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <string>

namespace Vorq::StackTraceSymbols
{
namespace
{
    // The key starts a line of the hand-written report; values hold no raw
    // line breaks, so this cannot be met inside one.
    constexpr const char* stackTraceKey = "\n  \"stackTrace\": \"";

    // Index of the quote that ends the JSON string whose text starts at start.
    std::size_t endOfJsonString (const std::string& text, std::size_t start)
    {
        for (auto i = start; i < text.size(); ++i)
        {
            if (text[i] == '\\')
                ++i;
            else if (text[i] == '"')
                return i;
        }
        return std::string::npos;
    }

    juce::String demangleFrames (const juce::String& trace)
    {
        // One line per frame, each ended by a line feed: address, a space, the name.
        auto lines = juce::StringArray::fromTokens (trace, "\n", "");
        for (auto& line : lines)
            if (const int space = line.indexOfChar (' '); space >= 0)
                line = line.substring (0, space + 1) + demangle (line.substring (space + 1));
        return lines.joinIntoString ("\n");
    }
} // namespace

juce::String demangle (const juce::String& symbol)
{
    // Only mangled C++ names: the demangler would also read a plain C name
    // such as "f" as a type ("float").
    if (! symbol.startsWith ("_Z"))
        return symbol;

    int status = 0;
    const std::unique_ptr<char, decltype (&std::free)> readable (
        abi::__cxa_demangle (symbol.toRawUTF8(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || readable == nullptr)
        return symbol;
    return juce::String::fromUTF8 (readable.get());
}

juce::String demangleReport (const juce::String& reportText)
{
    const auto text = reportText.toStdString();
    const auto key = text.find (stackTraceKey);
    if (key == std::string::npos)
        return reportText;
    const auto start = key + std::strlen (stackTraceKey);
    const auto end = endOfJsonString (text, start);
    if (end == std::string::npos)
        return reportText;

    // The value with its quotes, read by the JSON parser for its escapes.
    const auto quoted = juce::String::fromUTF8 (text.data() + start - 1, (int) (end + 2 - start));
    const auto parsed = juce::JSON::parse ("[" + quoted + "]");
    if (! parsed.isArray() || parsed.size() != 1 || ! parsed[0].isString())
        return reportText;

    const auto trace = parsed[0].toString();
    const auto demangled = demangleFrames (trace);
    if (demangled == trace)
        return reportText;
    return juce::String::fromUTF8 (text.data(), (int) start) + CrashReporter::escapeJsonString (demangled)
           + juce::String::fromUTF8 (text.data() + end, (int) (text.size() - end));
}

} // namespace Vorq::StackTraceSymbols
