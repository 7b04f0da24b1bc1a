#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Readable names for a crash report's stack trace. The fault handler writes
// the names as the symbol tables hold them (mangled): demangling allocates, so
// it happens here, when the report is read for upload at the next load.
//
// The report file is outside input. Everything here takes time and memory
// linear in the report's size: the trace's value is read by a one-pass JSON
// string reader, and a name is only handed to the demangler when the text it
// demangles to is known to be short (see DemangledLength).
namespace Vorq::StackTraceSymbols
{

// A name is demangled only when the text it demangles to is reckoned no
// longer than this: about twice the longest reckoned for a function of this
// module in any build (439 KB for one of JUCE's mouse-event lambdas, which
// demangles to 1.2 KB). The demangler prints such a text in a few tens of
// milliseconds.
constexpr std::size_t maxDemangledNameBytes = 1024 * 1024;

// Demangled text of all names of one trace: a name is demangled only when its
// reckoned text fits in what is left. The handler writes at most 64 frames,
// whose names demangle to a few KB each; names past it stay mangled.
constexpr std::size_t maxDemangledTraceBytes = 1024 * 1024;

// The report text with each frame's name in its "stackTrace" value demangled
// (a mangled C++ name; not a C name, "<unknown>", a name that does not
// demangle or whose text could be too long); every other byte as it was. A
// text without such a value, or whose value is not a valid JSON string of
// UTF-8, comes back as it is.
juce::String demangleReport (const juce::String& reportText);

} // namespace Vorq::StackTraceSymbols
