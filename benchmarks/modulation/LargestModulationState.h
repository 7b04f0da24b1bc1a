/*
 * Builds a modulation state, as a juce::var tree, that reaches every count ModulationManager sets
 * as a limit: the maximum number of LFOs, envelope followers, step sequencers and MSEGs, each with
 * a full target list. Ids run from 1 across the kinds in that order. The last MSEG therefore has
 * the sum of the four maximums as its id. Each object is a juce::DynamicObject created with new
 * and handed to a juce::var, which holds it by reference count.
 */
#pragma once

#include "modulation/ModulationManager.h"

namespace VorqBench
{

// Every modulator enabled and at its most expensive: followers filter and detect RMS, MSEGs carry
// every point with curved segments, and every target list is full. The first four targets act,
// the rest are ids that share their prefix with "drive".
inline juce::var largestModulationState()
{
    using Limits = Vorq::ModulationManager;
    constexpr int targetsEach = Limits::maximumTargetsPerModulator;
    constexpr int mSegPoints = Limits::maximumMsegPoints;

    // The seed rotates the first four targets: seed 0 gives morph, gain, q, drive and seed 1 gives
    // gain, q, drive, morph. Later targets are named drive4, drive5 and so on. Depth 0.01 · (t % 7
    // - 3) cycles over -0.03 to 0.03, with 0 whenever t % 7 is 3.
    auto targets = [] (int seed)
    {
        juce::Array<juce::var> list;
        const char* acting[] = { "morph", "gain", "q", "drive" };
        for (int t = 0; t < targetsEach; ++t)
        {
            auto* target = new juce::DynamicObject();
            target->setProperty ("targetId", t < 4 ? juce::String (acting[(t + seed) % 4]) : "drive" + juce::String (t));
            target->setProperty ("depth", 0.01 * (t % 7 - 3));
            list.add (juce::var (target));
        }
        return list;
    };

    // One id counter runs across all four lists, so no two modulators share an id.
    juce::Array<juce::var> lfos, followers, sequencers, msegs;
    int id = 0;

    // rateMode, syncedNoteValue and waveform cycle with i, so consecutive LFOs differ.
    for (int i = 0; i < Limits::maximumLfos; ++i)
    {
        auto* lfo = new juce::DynamicObject();
        lfo->setProperty ("id", ++id);
        lfo->setProperty ("rate", 0.5 + i * 0.01);
        lfo->setProperty ("rateMode", i % 2);
        lfo->setProperty ("syncedNoteValue", i % 8);
        lfo->setProperty ("transportSync", true);
        lfo->setProperty ("waveform", i % 4);
        lfo->setProperty ("enabled", true);
        lfo->setProperty ("targets", targets (i));
        lfos.add (juce::var (lfo));
    }

    // Every follower has its filter on. Filter types alternate with i, and frequencies rise by 10
    // Hz from 200.
    for (int i = 0; i < Limits::maximumEnvelopeFollowers; ++i)
    {
        auto* follower = new juce::DynamicObject();
        follower->setProperty ("id", ++id);
        follower->setProperty ("attackMs", 5.0);
        follower->setProperty ("releaseMs", 120.0);
        follower->setProperty ("sensitivity", 1.2);
        follower->setProperty ("detectionMode", 1);
        follower->setProperty ("enabled", true);
        follower->setProperty ("audioSource", 0);
        follower->setProperty ("filterEnabled", true);
        follower->setProperty ("filterType", i % 2);
        follower->setProperty ("filterFrequency", 200.0 + 10.0 * i);
        follower->setProperty ("targets", targets (i + 1));
        followers.add (juce::var (follower));
    }

    for (int i = 0; i < Limits::maximumStepSequencers; ++i)
    {
        auto* sequencer = new juce::DynamicObject();
        sequencer->setProperty ("id", ++id);
        sequencer->setProperty ("stepCount", 32);
        sequencer->setProperty ("glide", 0.3);
        sequencer->setProperty ("syncedNoteValue", i % 8);
        sequencer->setProperty ("transportSync", true);
        sequencer->setProperty ("enabled", true);
        juce::Array<juce::var> steps;
        // Step values (s · 7 % 11) / 10 lie between 0 and 1: step 1 is 0.7, step 2 is 0.3.
        for (int s = 0; s < 32; ++s)
            steps.add ((s * 7 % 11) / 10.0);
        sequencer->setProperty ("stepValues", steps);
        sequencer->setProperty ("targets", targets (i + 2));
        sequencers.add (juce::var (sequencer));
    }

    for (int i = 0; i < Limits::maximumMsegs; ++i)
    {
        auto* mseg = new juce::DynamicObject();
        mseg->setProperty ("id", ++id);
        mseg->setProperty ("durationMs", 900.0);
        mseg->setProperty ("syncedNoteValue", 4);
        mseg->setProperty ("tempoSync", i % 2 == 0);
        mseg->setProperty ("transportSync", true);
        mseg->setProperty ("loopMode", 1 + i % 2);
        mseg->setProperty ("enabled", true);
        juce::Array<juce::var> points;
        // Times spread evenly from 0 at the first point to 1 at the last. Values (p · 13 % 17) /
        // 16 lie in 0 to 1, and curve types cycle 1, 2, 3.
        for (int p = 0; p < mSegPoints; ++p)
        {
            auto* point = new juce::DynamicObject();
            point->setProperty ("time", p / (mSegPoints - 1.0));
            point->setProperty ("value", (p * 13 % 17) / 16.0);
            point->setProperty ("curveType", 1 + p % 3);
            point->setProperty ("curveTension", 0.4);
            points.add (juce::var (point));
        }
        mseg->setProperty ("points", points);
        mseg->setProperty ("targets", targets (i + 3));
        msegs.add (juce::var (mseg));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("lfos", lfos);
    root->setProperty ("envelopeFollowers", followers);
    root->setProperty ("stepSequencers", sequencers);
    root->setProperty ("msegs", msegs);
    return root;
}

} // namespace VorqBench
