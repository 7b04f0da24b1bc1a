#pragma once

#include "HostedPlugin.h"

namespace VorqHost
{

// vorqhost bench: the audio thread's cost and worst wait, measured through the
// VST3 interfaces as a DAW drives the module. Prints one line per figure.
int runBench (const juce::File& bundle, double seconds);

} // namespace VorqHost
