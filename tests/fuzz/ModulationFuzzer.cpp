// Input: a modulation text, as a state's "modulationState" property holds it.
// It goes through the manager's restore of a state's text, as the processor's
// does (the JSON guard, the modulation scan, JUCE's parser, fromVar); then the
// manager saves. What it saved must restore without a refusal and save again
// as the same text: a restored session keeps every setting it read.

#include "FuzzSupport.h"

#include "modulation/ModulationManager.h"

namespace
{
    Vorq::ModulationManager* manager = nullptr;

    // True when the text was restored; false when it was refused.
    bool restore (const juce::String& text)
    {
        return manager->fromText (text).restored;
    }

    juce::String saved()
    {
        // As the processor writes it into a state.
        return juce::JSON::toString (manager->toVar());
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VorqFuzz::setUp();
    manager = new Vorq::ModulationManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! restore (VorqFuzz::textOf (data, size)))
        return 0;

    const auto first = saved();
    if (! restore (first))
        VorqFuzz::fail ("the manager refuses a modulation text it saved itself", first);

    const auto second = saved();
    if (second != first)
        VorqFuzz::fail ("a saved modulation text restores to a different one", VorqFuzz::describeDifference (first, second));
    return 0;
}
