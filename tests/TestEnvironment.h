#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What the whole test run points the platform layer at: a temporary
// application-data folder and a desktop opener that starts nothing. Fixtures
// that redirect either hand back these, never the real ones.
namespace VorqTest
{

juce::File suiteApplicationDataFolder();
std::function<bool (const juce::String&)> inertDesktopOpener();

// A new empty folder in the system's temporary folder, created atomically:
// ctest runs many test processes at once, and a "pick a free name, then
// create it" pair lets two of them end up sharing (and deleting) one folder.
juce::File createFreshTemporaryFolder (const char* prefix);

} // namespace VorqTest
