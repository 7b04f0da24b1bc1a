#pragma once

#include <juce_core/juce_core.h>

#include <span>

namespace Vorq
{

class VorqAudioProcessor;

// A page function's handler: a plain function of the processor and the page's
// argument list (read by index, void past the end) that returns its one reply.
// Returning the reply is what makes "completes exactly once" hold on every path.
using NativeHandler = juce::var (*) (VorqAudioProcessor&, const juce::Array<juce::var>&);

struct NativeFunctionRow
{
    const char* name;
    NativeHandler handler;
};

// The page's whole vocabulary for this edition, in registration order. The
// browser options register these rows; tests walk them.
std::span<const NativeFunctionRow> nativeFunctionTable();

} // namespace Vorq
