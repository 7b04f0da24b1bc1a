#pragma once

#include <vector>

namespace Vorq
{

enum class MsegCurveType : int
{
    linear = 0,
    easeIn = 1,
    easeOut = 2,
    sCurve = 3,
    hold = 4
};

enum class MsegLoopMode : int
{
    oneShot = 0,
    loop = 1,
    pingPong = 2
};

// One breakpoint; its curve type and tension shape the segment that starts here.
struct MsegPoint
{
    float time = 0.0f;
    float value = 0.0f;
    int curveType = static_cast<int> (MsegCurveType::linear);
    float curveTension = 0.0f;

    bool operator== (const MsegPoint&) const = default;
};

// A rising line from (0, 0) to (1, 1).
inline std::vector<MsegPoint> makeDefaultMsegPoints()
{
    return { MsegPoint { 0.0f, 0.0f, static_cast<int> (MsegCurveType::linear), 0.0f },
             MsegPoint { 1.0f, 1.0f, static_cast<int> (MsegCurveType::linear), 0.0f } };
}

} // namespace Vorq
