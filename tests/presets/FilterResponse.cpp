/*
 * Models a state as a chain of JUCE peak filters: the sum of each band's dB magnitude equals the
 * dB of their product. logGrid spaces frequencies by a constant ratio.
 */
#include "FilterResponse.h"

#include <juce_dsp/juce_dsp.h>

namespace VorqTest
{

double stateResponseDb (const Vorq::PresetState& state, double frequency, double sampleRate)
{
    double total = 0.0;
    for (const auto& p : state)
    {
        const auto coefficients = juce::dsp::IIR::Coefficients<double>::makePeakFilter (
            sampleRate, p.freq, p.q, juce::Decibels::decibelsToGain ((double) p.gain));
        // The −400 dB floor keeps a zero magnitude finite.
        total += juce::Decibels::gainToDecibels (coefficients->getMagnitudeForFrequency (frequency, sampleRate), -400.0);
    }
    return total;
}

std::vector<double> logGrid (double lo, double hi, int n)
{
    std::vector<double> grid;
    for (int i = 0; i < n; ++i)
        grid.push_back (lo * std::pow (hi / lo, (double) i / (n - 1)));
    return grid;
}

} // namespace VorqTest
