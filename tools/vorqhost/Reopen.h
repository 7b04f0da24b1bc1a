#pragma once

#include "HostedPlugin.h"

namespace VorqHost
{

// vorqhost reopen: a session that opens and releases the plug-in `times` over
// for each bundle, in one process, with the host's run loop dispatching
// throughout as a JUCE host's does. Each round opens every bundle four ways:
// cold (the module loaded afresh) and warm (another instance keeps it loaded),
// each released once from outside the loop and once from inside one of its
// messages, as a DAW removes a plug-in from a menu command.
//
// Checks, besides the host living through it all: in the first round, an
// instance at rest (no window, no call from the host) posts nothing into the
// host's loop; after every release, no descriptor of the module stays
// registered there. Prints one line per round; exits non-zero on a failure.
int runReopen (const juce::Array<juce::File>& bundles, int times);

} // namespace VorqHost
