#pragma once

#include <array>

namespace VorqTest
{

// The factory library as the product defines it: file, document name, points per state, states.
struct FactoryPresetRow
{
    const char* fileName;
    const char* name;
    int numPoints;
    int numStates;
};

extern const std::array<FactoryPresetRow, 121> factoryPresetTable;

} // namespace VorqTest
