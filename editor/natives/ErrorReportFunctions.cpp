#include "editor/natives/ErrorReportFunctions.h"

#include "diagnostics/CrashReporter.h"
#include "text/NumberText.h"

#include <cmath>
#include <limits>

namespace Vorq
{
namespace
{
    // Strings as they are, numbers and switches as their text; an object, an
    // array or a function would only give an address, so it reads as empty.
    juce::String readText (const juce::var& value)
    {
        if (value.isString())
            return value.toString();
        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            return value.toString();
        return {};
    }

    // A whole number, whatever the page sent: non-finite or non-numeric values
    // read as 0, out-of-range ones are clamped (a plain cast would be undefined).
    juce::int64 readWholeNumber (const juce::var& value)
    {
        if (value.isInt() || value.isInt64() || value.isBool())
            return (juce::int64) value;
        if (value.isDouble() || value.isString())
        {
            const double number = value.isDouble() ? (double) value : NumberText::toDouble (value.toString()).value_or (0.0);
            if (! std::isfinite (number))
                return 0;
            constexpr auto limit = (double) std::numeric_limits<juce::int64>::max();
            if (number >= limit)
                return std::numeric_limits<juce::int64>::max();
            if (number <= -limit)
                return std::numeric_limits<juce::int64>::min();
            return (juce::int64) number;
        }
        return 0;
    }
} // namespace

juce::var reportJsError (VorqAudioProcessor&, const juce::Array<juce::var>& args)
{
    if (args.isEmpty() || ! args[0].isObject())
        return false;

    const auto& error = args.getReference (0);
    auto message = readText (error["message"]);
    const auto source = readText (error["source"]);
    const auto stack = readText (error["stack"]);
    const auto userAgent = readText (error["userAgent"]);
    const auto line = readWholeNumber (error["line"]);
    const auto column = readWholeNumber (error["column"]);

    if (source.isNotEmpty())
        message << "\n  at " << source << ":" << juce::String (line) << ":" << juce::String (column);

    CrashReporter::getInstance().reportError (message, stack, userAgent);
    return true;
}

} // namespace Vorq
