// Input: a modulation text, as a state's "modulationState" property holds it.
// It takes the steps a restore takes: the JSON guard, the modulation scan,
// JUCE's parser and the manager's restore; then the manager saves. What it
// saved must pass the same steps, restore without a refusal and save again
// as the same text: a restored session keeps every setting it read.

#include "FuzzSupport.h"

#include "modulation/ModulationManager.h"
#include "modulation/ModulationStateScan.h"
#include "presets/JsonInputGuard.h"

namespace
{
    Vorq::ModulationManager* manager = nullptr;

    // True when the text was restored; false when a step refused it.
    bool restore (const juce::String& text)
    {
        if (! Vorq::JsonInputGuard::isSafeToParse (text))
            return false;
        if (Vorq::ModulationStateScan::refusalOf (text).isNotEmpty())
            return false;
        return manager->fromVar (juce::JSON::parse (text)).restored;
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
