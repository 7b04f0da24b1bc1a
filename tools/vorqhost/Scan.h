#pragma once

#include "HostedPlugin.h"

namespace VorqHost
{

// vorqhost scan: what a headless plug-in scanner does, `times` over. Loads the
// module, asks hasEditor() (the module makes its editor and releases it at
// once), destroys the instance so that the module is unloaded with it, then
// keeps the message loop answering until every thread the load started has
// ended and at least staySeconds have passed. Prints one line per cycle; exits
// non-zero when the module stayed loaded, a thread of it still runs, or the
// message loop stopped answering.
int runScan (const juce::File& bundle, int times, double staySeconds);

} // namespace VorqHost
