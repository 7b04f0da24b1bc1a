#pragma once

#include <stdexcept>

namespace Vorq
{

// The record a manager lookup found; an unknown id fails the test (gtest
// reports the exception) instead of dereferencing null.
template <typename Record>
const Record& deref (const Record* record)
{
    if (record == nullptr)
        throw std::runtime_error ("no record with that id");
    return *record;
}

} // namespace Vorq
