#include "diagnostics/StackTraceSymbols.h"

#include "diagnostics/DemangledLength.h"
#include "diagnostics/JsonStringLiteral.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Vorq::StackTraceSymbols
{
namespace
{
    // The key starts a line of the hand-written report; values hold no raw
    // line breaks, so this cannot be met inside one.
    constexpr std::string_view stackTraceKey = "\n  \"stackTrace\": \"";

    std::string_view viewOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    // The demangled name; nothing for text that is not a mangled C++ name,
    // that does not demangle, or whose demangled text could be longer than
    // maxDemangledNameBytes or than what is left of the budget (which its
    // text then takes from).
    std::optional<std::string> demangled (std::string_view symbol, std::size_t& budget)
    {
        // Only mangled C++ names: the demangler would also read a plain C name
        // such as "f" as a type ("float").
        if (symbol.substr (0, 2) != "_Z")
            return {};
        const auto bound = DemangledLength::upperBound (symbol);
        if (! bound || *bound > maxDemangledNameBytes || *bound > budget)
            return {};

        const std::string name (symbol);
        int status = 0;
        const std::unique_ptr<char, decltype (&std::free)> readable (
            abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status), &std::free);
        if (status != 0 || readable == nullptr)
            return {};
        std::string text (readable.get());
        budget -= std::min (budget, text.size());
        return text;
    }

    // One line per frame, each ended by a line feed: address, a space, the
    // name. False when no name changed.
    bool demangleFrames (std::string_view trace, std::string& out)
    {
        auto budget = maxDemangledTraceBytes;
        bool changed = false;
        out.reserve (trace.size());
        for (std::size_t start = 0; start < trace.size();)
        {
            auto end = trace.find ('\n', start);
            if (end == std::string_view::npos)
                end = trace.size();
            const auto line = trace.substr (start, end - start);
            const auto space = line.find (' ');
            const auto name = space == std::string_view::npos ? std::nullopt : demangled (line.substr (space + 1), budget);
            if (name)
            {
                out.append (line.substr (0, space + 1));
                out.append (*name);
                changed = true;
            }
            else
            {
                out.append (line);
            }
            if (end < trace.size())
                out.push_back ('\n');
            start = end + 1;
        }
        return changed;
    }
} // namespace

juce::String demangleReport (const juce::String& reportText)
{
    const auto text = viewOf (reportText);
    const auto key = text.find (stackTraceKey);
    if (key == std::string_view::npos)
        return reportText;
    const auto openingQuote = key + stackTraceKey.size() - 1;
    const auto value = JsonStringLiteral::decode (text, openingQuote);
    if (! value)
        return reportText;

    std::string frames;
    if (! demangleFrames (value->text, frames))
        return reportText;

    std::string body;
    body.reserve (text.size() + frames.size() + frames.size() / 8);
    body.append (text.substr (0, openingQuote + 1));
    JsonStringLiteral::appendEscaped (body, frames);
    body.append (text.substr (value->closingQuote));
    return juce::String::fromUTF8 (body.data(), (int) body.size());
}

} // namespace Vorq::StackTraceSymbols
