#pragma once

#include "modulation/MsegInfo.h"

#include <vector>

namespace Vorq
{

// The running MSEG: clamped settings, the sorted, end-normalised points that play, and the
// position along the curve. Advanced at control rate by the modulation manager, under its lock.
class Mseg
{
public:
    struct Settings
    {
        float durationMs = 1000.0f;
        int syncedNoteValue = 5;
        bool tempoSync = false;
        bool transportSync = false;
        int loopMode = static_cast<int> (MsegLoopMode::loop);
        bool enabled = true;
    };

    static constexpr float minimumDurationMs = 10.0f;
    static constexpr float maximumDurationMs = 60000.0f;
    static constexpr size_t maximumAddedPoints = 64;

    // Takes the info part's settings, clamped (the points are set separately). A loop mode other
    // than one-shot clears the finished flag; phase, value and direction run on.
    void setSettings (const MsegInfo& info) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    // A whole list as given: empty gives the default points; otherwise sorted by time (equal times
    // keep their order) and end-normalised. Finite values, tensions and inner times stay as they
    // are; numbers that are not finite are replaced so the list always sorts and plays.
    void setPoints (const std::vector<MsegPoint>& newPoints);

    // Appends a clamped point and sorts, below 64 points; the ends are not re-normalised.
    bool addPoint (const MsegPoint& point);

    // Removes one point when at least three are held; the ends are then normalised again.
    bool removePoint (int index);

    // Replaces one point by its clamped form, sorts and normalises the ends.
    bool updatePoint (int index, const MsegPoint& point);

    const std::vector<MsegPoint>& getPoints() const noexcept { return points; }

    void normaliseEndpoints();

    void advance (float elapsedSeconds, double bpm, double ppqPosition, bool isPlaying) noexcept;

    // Cycle length in seconds at this host tempo.
    float getCycleSeconds (double bpm) const noexcept;

    float getValueAt (float x) const noexcept;
    int findSegment (float x) const noexcept;

    // The shaped position within a segment, t and the result in 0 to 1.
    static float shapeSegment (float t, int curveType, float curveTension) noexcept;

    float getValue() const noexcept { return value; }
    float getPhase() const noexcept { return phase; }
    bool isReversing() const noexcept { return pingPongReverse; }
    bool isOneShotFinished() const noexcept { return oneShotFinished; }

private:
    void sortPoints();

    Settings settings;
    std::vector<MsegPoint> points = makeDefaultMsegPoints();
    float phase = 0.0f;
    float value = 0.0f;
    bool pingPongReverse = false;
    bool oneShotFinished = false;
};

} // namespace Vorq
