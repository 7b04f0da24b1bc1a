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

} // namespace VorqTest
