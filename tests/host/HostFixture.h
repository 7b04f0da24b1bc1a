#pragma once

#include "HostedPlugin.h"

#include <gtest/gtest.h>

// The bundle under test comes from the environment, so one test program checks both editions.
struct HostFixture : ::testing::Test
{
    static juce::File bundle() { return juce::File (juce::SystemStats::getEnvironmentVariable ("VORQ_BUNDLE", {})); }
    static bool isPro() { return juce::SystemStats::getEnvironmentVariable ("VORQ_EDITION", "Pro") == "Pro"; }

    void SetUp() override
    {
        juce::String error;
        hosted = VorqHost::HostedPlugin::load (bundle(), error);
        ASSERT_NE (hosted, nullptr) << error;
    }

    std::unique_ptr<VorqHost::HostedPlugin> hosted;
};
