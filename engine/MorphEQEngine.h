#pragma once

#include "engine/BandTable.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace Vorq
{

// The morphing band engine: up to 24 bands in series, each a saturation stage
// (Pro only) and a peak filter; saturation optionally oversampled 2x to 16x.
// See engine/BandTable.h for how band settings reach the audio thread.
class MorphEQEngine
{
public:
    MorphEQEngine();
    ~MorphEQEngine();

    // Not concurrent with processBlock (host contract).
    void prepare (const juce::dsp::ProcessSpec& spec);

    // The selected oversampler's latency, possibly fractional; 0 when Off.
    float getLatencyInSamples() const noexcept;

    // Audio thread, once per block: takes the newest band update, reads the
    // band count, drive and oversampling choice once, plays the active bank
    // over the first numChannels channels of the block. The caller flushes
    // denormals (the processor does for its whole block: setting the mode
    // again here cost a measurable part of a short block).
    void processBlock (juce::dsp::AudioBlock<float> block) noexcept;

    // What one block plays with, read once at its start.
    struct BlockSettings
    {
        int numBands = 0;
        float driveAmount = 0.0f;
        int oversamplingIndex = 0;
    };

    // The two band paths, called by processBlock. The block holds at most
    // numChannels channels.
    void process (juce::dsp::AudioBlock<float> block, bool anySmoothing, BandBank& bank,
                  const BlockSettings& settings) noexcept;
    void processOversampled (juce::dsp::AudioBlock<float> block, bool anySmoothing, BandBank& bank,
                             const BlockSettings& settings) noexcept;

    //==========================================================================
    // Writers. A BandWriter holds the writer mutex for its lifetime: fill it,
    // publish it, and the next block applies it.
    enum class WriterAccess { wait, tryOnce };

    class BandWriter
    {
    public:
        bool ownsTurn() const noexcept { return lock.owns_lock(); }
        void setNumBands (int count) noexcept;
        void setBand (int index, const BandTarget& target) noexcept;
        void publish (bool immediate) noexcept;

    private:
        friend class MorphEQEngine;
        BandWriter (MorphEQEngine& owner, WriterAccess access);

        MorphEQEngine& engine;
        std::unique_lock<std::mutex> lock;
    };

    // Any thread but the audio thread may wait; the audio thread uses tryOnce
    // and checks ownsTurn().
    BandWriter beginBandUpdate (WriterAccess access = WriterAccess::wait) { return BandWriter (*this, access); }

    // Written at once, read once per block. The Free edition holds both at 0.
    void setDriveAmount (float drive) noexcept;
    void setOversamplingIndex (int index) noexcept;

    //==========================================================================
    // Direct bank access, for the audio thread (which applies updates with
    // them) and for code that runs while no audio is processed.
    void setBandImmediate (int bankIndex, int bandIndex, const EQPoint& point,
                           SaturationType satTypeA, SaturationType satTypeB, float satMix) noexcept;
    void copyActiveBankTo (int bankIndex) noexcept;

    static constexpr int subBlockSize = 8;

    double sampleRate = 44100.0;
    int numChannels = 2;
    std::atomic<int> numBands { 0 };            // set by the audio thread from the applied update
   #if VORQ_EDITION_PRO
    std::atomic<float> driveAmount { 0.1f };
   #else
    std::atomic<float> driveAmount { 0.0f };
   #endif
    int maxBlockSize = 512;
    std::array<BandBank, 2> banks;
    int activeBank = 0;                          // audio thread only
   #if VORQ_EDITION_PRO
    std::atomic<int> oversamplingIndex { 1 };
   #else
    std::atomic<int> oversamplingIndex { 0 };
   #endif
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 4> oversamplers;

private:
    void applyPendingUpdate() noexcept;
    void applyTargets (int bankIndex, const BandTarget* targets, int count, bool immediate) noexcept;
    // Every band in series over the block (saturation stage only when asked),
    // in 8-sample sub-blocks that advance the ramps while any is running.
    void playBands (juce::dsp::AudioBlock<float> block, bool anySmoothing, BandBank& bank, int count,
                    bool withSaturation, float blockDrive) noexcept;
    void rebuildCoefficients (BandBank& bank, int band) noexcept;
    void advanceRamps (BandBank& bank, int count, int numSamples) noexcept;
    void runFilters (BandBank& bank, int band, juce::dsp::AudioBlock<float>& block) noexcept;
    void recoverFromNonFiniteOutput (juce::dsp::AudioBlock<float>& block, BandBank& bank) noexcept;

    // The saturation stages' view of the ramps while the oversampled path
    // plays a gliding block (audio thread only).
    std::array<BandState, maxBands> rampScratch;

    std::mutex writerMutex;
    LatestUpdateExchange<BandUpdate> updates;
    // Writer side, guarded by writerMutex.
    std::uint64_t nextSequence = 1;
    std::uint64_t lastJumpSequence = 0;
    int lastJumpCount = 0;
    std::array<BandTarget, maxBands> lastJump {};
    // Audio side: the sequence of the last update applied.
    std::atomic<std::uint64_t> appliedSequence { 0 };

    JUCE_DECLARE_NON_COPYABLE (MorphEQEngine)
};

} // namespace Vorq
