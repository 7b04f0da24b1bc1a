#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The test thread is the message thread: windows, editors and the page's calls all run on it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
