#pragma once

#include "presets/Preset.h"

#include <vector>

namespace VorqTest
{

// Summed magnitude (dB) of a state's peak filters, as the band engine plays them.
double stateResponseDb (const Vorq::PresetState& state, double frequency, double sampleRate = 48000.0);

// A log-spaced grid of n frequencies from lo to hi.
std::vector<double> logGrid (double lo, double hi, int n);

} // namespace VorqTest
