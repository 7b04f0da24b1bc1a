#pragma once

#include "modulation/EnvelopeFollowerModulator.h"
#include "modulation/LfoModulator.h"
#include "modulation/MsegModulator.h"
#include "modulation/StepSequencerModulator.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <climits>
#include <optional>
#include <vector>

namespace Vorq
{

// Which kind a modulator is, as the page is told.
enum class ModulatorType : int
{
    lfo = 0,
    envelopeFollower = 1,
    stepSequencer = 2,
    mseg = 3
};

// Owns every modulator of one plug-in instance, hands out their ids (one counter for all kinds),
// and sums the enabled modulators' outputs, weighted by their targets' depths, into four atomic
// offsets. One spin lock guards the lists; the audio thread waits for it with the same spin.
//
// The audio thread calls processEnvelopeFollowers() once per block and advance() at control rate;
// neither allocates. Everything else runs on the message or the host's state thread.
class ModulationManager
{
public:
    using Lock = juce::SpinLock;
    using ScopedLock = Lock::ScopedLockType;

    // Limits for the page's adds and for a restored state alike. The largest session they admit
    // adds at most 50 µs to an audio block of any size at 48 kHz (the modulation budget benchmark);
    // producers rarely use more than a handful of modulators, each with a target or two. LFOs,
    // step sequencers and MSEGs cost one tick at control rate; a follower works on every sample,
    // so a 4096-sample block sets how many fit.
    static constexpr int maximumLfos = 16;
    static constexpr int maximumEnvelopeFollowers = 2;
    static constexpr int maximumStepSequencers = 16;
    static constexpr int maximumMsegs = 16;
    static constexpr int maximumTargetsPerModulator = 8;
    static constexpr int maximumMsegPoints = 256;

    ModulationManager();
    ~ModulationManager() = default;

    ModulationManager (const ModulationManager&) = delete;
    ModulationManager& operator= (const ModulationManager&) = delete;

    //==============================================================================================
    // The new id; nothing when the kind already holds its maximum of records.
    std::optional<int> addLfo();
    std::optional<int> addEnvelopeFollower();
    std::optional<int> addStepSequencer();
    std::optional<int> addMseg();

    void removeLfo (int id);
    void removeEnvelopeFollower (int id);
    void removeStepSequencer (int id);
    void removeMseg (int id);

    // False only when the record would pass maximumTargetsPerModulator: nothing is added then.
    // An unknown id or a target id already present adds nothing and is no refusal.
    bool addLfoTarget (int id, const juce::String& targetId, float depth);
    bool addEnvelopeFollowerTarget (int id, const juce::String& targetId, float depth);
    bool addStepSequencerTarget (int id, const juce::String& targetId, float depth);
    bool addMsegTarget (int id, const juce::String& targetId, float depth);

    void removeLfoTarget (int id, const juce::String& targetId);
    void removeEnvelopeFollowerTarget (int id, const juce::String& targetId);
    void removeStepSequencerTarget (int id, const juce::String& targetId);
    void removeMsegTarget (int id, const juce::String& targetId);

    void setLfoTargetDepth (int id, const juce::String& targetId, float depth);
    void setEnvelopeFollowerTargetDepth (int id, const juce::String& targetId, float depth);
    void setStepSequencerTargetDepth (int id, const juce::String& targetId, float depth);
    void setMsegTargetDepth (int id, const juce::String& targetId, float depth);

    void setLfoConfig (int id, float rate, int rateMode, int syncedNoteValue, int barCount, bool transportSync,
                       float phaseOffset, int waveform, bool enabled);
    void setEnvelopeFollowerConfig (int id, float attackMs, float releaseMs, float sensitivity, int detectionMode,
                                    bool enabled, int audioSource, bool filterEnabled, int filterType,
                                    float filterFrequency);
    void setStepSequencerConfig (int id, int stepCount, float glide, int syncedNoteValue, bool transportSync,
                                 bool enabled);
    void setStepSequencerStepValue (int id, int stepIndex, float value);
    void setMsegConfig (int id, float durationMs, int syncedNoteValue, bool tempoSync, bool transportSync,
                        int loopMode, bool enabled);

    // A list longer than maximumMsegPoints keeps its first maximumMsegPoints points.
    void setMsegPoints (int id, const std::vector<MsegPoint>& points);
    void addMsegPoint (int id, const MsegPoint& point);
    void removeMsegPoint (int id, int index);
    void updateMsegPoint (int id, int index, const MsegPoint& point);

    std::vector<LfoInfo> getLfos() const;
    std::vector<EnvelopeFollowerInfo> getEnvelopeFollowers() const;
    std::vector<StepSequencerInfo> getStepSequencers() const;
    std::vector<MsegInfo> getMsegs() const;

    int getNumLfos() const;

    // Runs fn on the first record of the kind with this id (nullptr when there is none) under one
    // hold of the lock, and returns what it returns. For the live-value readers.
    template <typename Fn> auto withLfo (int id, Fn&& fn) const              { return withFirst (lfos, id, fn); }
    template <typename Fn> auto withEnvelopeFollower (int id, Fn&& fn) const { return withFirst (envelopeFollowers, id, fn); }
    template <typename Fn> auto withStepSequencer (int id, Fn&& fn) const    { return withFirst (stepSequencers, id, fn); }
    template <typename Fn> auto withMseg (int id, Fn&& fn) const             { return withFirst (msegs, id, fn); }

    // Info step value at 0 to 31; 0.5 for an unknown id or any other index.
    float getStepSequencerStepValue (int id, int stepIndex) const;

    // Any enabled modulator routed to exactly this id (the page's question).
    bool hasModulatorsFor (juce::StringRef targetId) const;

    // The same for an acting destination, by its resolved index: the audio thread's form.
    bool hasModulatorsFor (ModulationDestination destination) const noexcept;

    //==============================================================================================
    // Audio and preparation.

    void prepare (double newSampleRate, int newBlockSize);

    // Every follower hears the block (main input or side-chain), then the offsets are summed again.
    void processEnvelopeFollowers (const float* const* channels, int numChannels, int numSamples,
                                   const float* const* sideChainChannels, int numSideChainChannels) noexcept;

    // One control tick for the LFOs, step sequencers and MSEGs, then the offsets.
    void advance (float elapsedSeconds) noexcept;

    // Recomputes the four offsets; the caller holds the lock.
    void updateOffsets() noexcept;

    float getMorphOffset() const noexcept { return morphOffset.load (std::memory_order_relaxed); }
    float getGainOffset() const noexcept { return gainOffset.load (std::memory_order_relaxed); }
    float getQOffset() const noexcept { return qOffset.load (std::memory_order_relaxed); }
    float getDriveOffset() const noexcept { return driveOffset.load (std::memory_order_relaxed); }

    double getSampleRate() const;
    int getBlockSize() const;

    Lock& getLock() const noexcept { return lock; }

    //==============================================================================================
    // The modulation state object: {"lfos", "envelopeFollowers", "stepSequencers", "msegs"}.
    juce::var toVar() const;

    // Whether fromVar took the state; when it did not, why (a line for the backend log).
    struct Restore
    {
        bool restored = true;
        juce::String refusal;
    };

    // Replaces every modulator with the ones described (a bare array is a list of LFOs) and sets
    // the id counter to the highest id in use plus 1; each repeat of an id within a kind takes a
    // fresh id, as an add would give it. Never throws; anything that is not a state restores
    // nothing. A state with more modulators of a kind, or more targets on one modulator, than the
    // limits is refused whole: as refuse() does, no modulator stays and the id counter starts at 1
    // again.
    Restore fromVar (const juce::var& state);

    // Removes every modulator and resets the id counter, for a state refused for the reason given
    // (the refusal line names it).
    Restore refuse (const juce::String& reason);

    // fromVar of a state's modulation text, read safely: an empty text (a state saved before
    // modulation existed) or one JUCE's JSON parser could fault on restores nothing, and a text
    // past the limits is refused before it is parsed.
    Restore fromText (const juce::String& jsonText);

    //==============================================================================================
    // Host tempo and position as seen by the last audio block; written by the audio thread
    // without the lock. The stored values are used as reported: the engines play a tempo that is
    // not a positive number as 120 bpm and an unknown or non-finite position as free-running.
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> ppqPosition { -1.0 };
    std::atomic<bool> isPlaying { false };

    // The summed offsets: written under the lock, read without it.
    std::atomic<float> morphOffset { 0.0f };
    std::atomic<float> gainOffset { 0.0f };
    std::atomic<float> qOffset { 0.0f };
    std::atomic<float> driveOffset { 0.0f };

    // Summed modulation per target: written under the lock by updateOffsets(), read lock-free,
    // each on its own. updateOffsets() never stores a non-finite sum.

private:
    template <typename List, typename Fn>
    auto withFirst (const List& list, int id, Fn& fn) const
    {
        const ScopedLock sl (lock);

        for (const auto& record : list)
            if (record.info.id == id)
                return fn (&record);

        return fn (static_cast<const typename List::value_type*> (nullptr));
    }

    int takeNextId() noexcept;

    template <typename List, typename Record>
    std::optional<int> append (List& list, Record record, int limit);

    // Empty when the state keeps within the limits, else the refusal.
    static juce::String checkLimits (const juce::var& state);

    // Restore steps; each appends to the given list and raises highestId.
    static std::vector<ModulationTarget> targetsFromVar (const juce::var& modulator);
    static void reserveRoom (std::vector<LfoModulator>&, std::vector<EnvelopeFollowerModulator>&,
                             std::vector<StepSequencerModulator>&, std::vector<MsegModulator>&);
    static void restoreLfos (const juce::var& array, std::vector<LfoModulator>& into, int& highestId);
    static void restoreEnvelopeFollowers (const juce::var& array, std::vector<EnvelopeFollowerModulator>& into,
                                          int& highestId, double rate, int size);
    static void restoreStepSequencers (const juce::var& array, std::vector<StepSequencerModulator>& into,
                                       int& highestId);
    static void restoreMsegs (const juce::var& array, std::vector<MsegModulator>& into, int& highestId);

    std::vector<LfoModulator> lfos;
    std::vector<EnvelopeFollowerModulator> envelopeFollowers;
    std::vector<StepSequencerModulator> stepSequencers;
    std::vector<MsegModulator> msegs;
    mutable Lock lock;
    int nextId = 1;
    double sampleRate = EnvelopeFollower::defaultSampleRate;
    int blockSize = EnvelopeFollower::defaultBlockSize;

    JUCE_LEAK_DETECTOR (ModulationManager)
};

} // namespace Vorq
