#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The host's thread is the message thread, as in a DAW's plug-in scan.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
