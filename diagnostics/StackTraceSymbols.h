#pragma once

#include <juce_core/juce_core.h>

// Readable names for a crash report's stack trace. The fault handler writes
// the names as the symbol tables hold them (mangled): demangling allocates, so
// it happens here, when the report is read for upload at the next load.
namespace Vorq::StackTraceSymbols
{

// The C++ name a mangled symbol stands for; any other text (a C name,
// "<unknown>", a name that does not demangle) comes back unchanged.
juce::String demangle (const juce::String& symbol);

// The report text with each frame's name in its "stackTrace" value demangled;
// every other byte as it was. A text without such a value comes back as it is.
juce::String demangleReport (const juce::String& reportText);

} // namespace Vorq::StackTraceSymbols
