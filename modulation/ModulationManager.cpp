/*
 * Holds the four modulator lists (LFOs, envelope followers, step sequencers and MSEGs) behind one
 * lock, and turns their outputs into four summed destination offsets. Edits write a record's info
 * part first and then hand it to its engine, so the saved settings and the running ones agree. The
 * audio thread calls processEnvelopeFollowers once per block, and advance moves the other three
 * kinds at control rate. Both then call updateOffsets, which publishes the sums as relaxed
 * atomics. New followers take the rate and block size stored by the last prepare.
 */
#include "modulation/ModulationManager.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Vorq
{

namespace
{
    // Returns the first record with this id, or null. The pointer is only usable while the lock is
    // held and the list is not resized.
    template <typename List>
    auto* findFirst (List& list, int id) noexcept
    {
        for (auto& record : list)
            if (record.info.id == id)
                return &record;

        // A typed null, so both returns give the same deduced pointer type.
        return static_cast<typename List::value_type*> (nullptr);
    }

    // Removes every record carrying the id, not just the first. An unknown id leaves the list
    // untouched.
    template <typename List>
    void eraseAll (List& list, int id)
    {
        list.erase (std::remove_if (list.begin(), list.end(), [id] (const auto& r) { return r.info.id == id; }),
                    list.end());
    }

    // Appends unless the record has a target with that id already. False only when the append
    // would pass the limit.
    template <typename List>
    bool addTarget (List& list, int id, const ModulationTarget& target, int limit)
    {
        // An unknown modulator id reports true, as a duplicate target does, so callers only learn
        // of the limit.
        auto* record = findFirst (list, id);
        if (record == nullptr)
            return true;

        auto& targets = record->info.targets;
        const auto present = std::any_of (targets.begin(), targets.end(),
                                          [&] (const auto& t) { return t.targetId == target.targetId; });
        if (present)
            return true;

        // A record already holding limit targets refuses a new id. Re-adding an id it already
        // holds still succeeds, because the duplicate check comes first.
        if (targets.size() >= static_cast<size_t> (limit))
            return false;

        targets.push_back (target);
        return true;
    }

    template <typename List>
    void removeTarget (List& list, int id, const juce::String& targetId)
    {
        if (auto* record = findFirst (list, id))
        {
            auto& targets = record->info.targets;
            // Removes every target with that id. An absent id changes nothing.
            targets.erase (std::remove_if (targets.begin(), targets.end(),
                                           [&] (const auto& t) { return t.targetId == targetId; }),
                           targets.end());
        }
    }

    template <typename List>
    void setTargetDepth (List& list, int id, const juce::String& targetId, float depth)
    {
        // Only the first matching target gets the depth. addTarget keeps target ids unique within
        // a record, so there is at most one.
        if (auto* record = findFirst (list, id))
            for (auto& t : record->info.targets)
                if (t.targetId == targetId)
                {
                    t.depth = depth;
                    return;
                }
    }

    // Copies only the info parts, so callers get snapshots that later edits or audio processing
    // cannot change under them.
    template <typename List>
    std::vector<decltype (List::value_type::info)> copyInfos (const List& list)
    {
        std::vector<decltype (List::value_type::info)> infos;
        infos.reserve (list.size());

        for (const auto& record : list)
            infos.push_back (record.info);

        return infos;
    }

    // Disabled records never count, even when one of their targets matches.
    template <typename List, typename Matches>
    bool anyEnabledTarget (const List& list, Matches matches) noexcept
    {
        for (const auto& record : list)
            if (record.info.enabled)
                for (const auto& t : record.info.targets)
                    if (matches (t))
                        return true;

        return false;
    }

    // One sum per destination, indexed by the target's resolved destination; the slot of the
    // ids that do not act collects what nobody reads.
    struct OffsetSums
    {
        // Starts at zero for every destination. Each target's destination indexes this array
        // directly, so it must lie below numModulationDestinations.
        std::array<float, numModulationDestinations> sums {};

        void add (const std::vector<ModulationTarget>& targets, float v) noexcept
        {
            for (const auto& t : targets)
                sums[static_cast<size_t> (t.destination)] += v * t.depth;
        }

        float operator[] (ModulationDestination d) const noexcept { return sums[static_cast<size_t> (d)]; }
    };

    // A depth of 1e38 or a hostile curve can overflow a sum; the band update must never see that.
    float finiteOrZero (float sum) noexcept
    {
        // A NaN or infinite sum publishes 0 for this update instead of reaching the band update.
        return std::isfinite (sum) ? sum : 0.0f;
    }
} // namespace

//==================================================================================================
int ModulationManager::takeNextId() noexcept
{
    // Ids rise by one from nextId. Every id up to INT_MAX - 1 is handed out at most once.
    if (nextId < INT_MAX)
        return nextId++;

    // The counter stays at the top of the range rather than wrap around. An id handed out there
    // once would come again and leave a modulator out of reach: then the lowest positive id no
    // modulator holds is taken (at most 50 are in use).
    const auto holds = [this] (int id)
    {
        const auto hasId = [id] (const auto& list)
        {
            return std::any_of (list.begin(), list.end(), [id] (const auto& r) { return r.info.id == id; });
        };
        return hasId (lfos) || hasId (envelopeFollowers) || hasId (stepSequencers) || hasId (msegs);
    };

    // INT_MAX itself is given out only while no list holds it.
    if (! holds (INT_MAX))
        return INT_MAX;

    // Linear scan from 1 across all four lists. It ends because only a bounded number of records
    // exist.
    int id = 1;
    while (holds (id))
        ++id;
    return id;
}

ModulationManager::ModulationManager()
{
    // Reserved once at construction, so later appends within the limits do not reallocate.
    reserveRoom (lfos, envelopeFollowers, stepSequencers, msegs);
}

void ModulationManager::reserveRoom (std::vector<LfoModulator>& l, std::vector<EnvelopeFollowerModulator>& f,
                                     std::vector<StepSequencerModulator>& s, std::vector<MsegModulator>& m)
{
    // Adding then only moves a record into place: the lock is held for no allocation.
    l.reserve (maximumLfos);
    f.reserve (maximumEnvelopeFollowers);
    s.reserve (maximumStepSequencers);
    m.reserve (maximumMsegs);
}

template <typename List, typename Record>
std::optional<int> ModulationManager::append (List& list, Record record, int limit)
{
    // The limit is checked before an id is taken, so a refused add consumes no id.
    if (list.size() >= static_cast<size_t> (limit))
        return std::nullopt;

    const auto id = takeNextId();
    // Overwrites the placeholder id that the record was built with.
    record.info.id = id;
    list.push_back (std::move (record));
    return id;
}

std::optional<int> ModulationManager::addLfo()
{
    // Built outside the lock with id 0. append gives it its real id under the lock.
    auto lfo = LfoModulator::makeDefault (0);
    const ScopedLock sl (lock);
    return append (lfos, std::move (lfo), maximumLfos);
}

std::optional<int> ModulationManager::addEnvelopeFollower()
{
    // Built and prepared outside the lock; a preparation in between prepares it again.
    double rate = 0.0;
    int size = 0;
    {
        const ScopedLock sl (lock);
        rate = sampleRate;
        size = blockSize;
    }

    auto follower = EnvelopeFollowerModulator::makeDefault (0, rate, size);
    const ScopedLock sl (lock);

    // For example, if the host prepares at 48000 Hz after the snapshot read 44100 Hz, the follower
    // is prepared again under the lock with the new values.
    if (rate != sampleRate || size != blockSize)
        follower.engine.prepare (sampleRate, blockSize);

    // A refused append discards the prepared follower and returns no id.
    return append (envelopeFollowers, std::move (follower), maximumEnvelopeFollowers);
}

std::optional<int> ModulationManager::addStepSequencer()
{
    auto sequencer = StepSequencerModulator::makeDefault (0);
    const ScopedLock sl (lock);
    return append (stepSequencers, std::move (sequencer), maximumStepSequencers);
}

std::optional<int> ModulationManager::addMseg()
{
    auto mseg = MsegModulator::makeDefault (0);
    const ScopedLock sl (lock);
    return append (msegs, std::move (mseg), maximumMsegs);
}

//==================================================================================================
void ModulationManager::removeLfo (int id)
{
    const ScopedLock sl (lock);
    eraseAll (lfos, id);
    // Offsets are re-summed at once, so the removed modulator's share vanishes before the next
    // tick or block.
    updateOffsets();
}

void ModulationManager::removeEnvelopeFollower (int id)
{
    const ScopedLock sl (lock);
    eraseAll (envelopeFollowers, id);
    updateOffsets();
}

void ModulationManager::removeStepSequencer (int id)
{
    const ScopedLock sl (lock);
    eraseAll (stepSequencers, id);
    updateOffsets();
}

void ModulationManager::removeMseg (int id)
{
    const ScopedLock sl (lock);
    eraseAll (msegs, id);
    updateOffsets();
}

//==================================================================================================
#define VORQ_TARGET_OPERATIONS(Kind, list)                                                              \
    bool ModulationManager::add##Kind##Target (int id, const juce::String& targetId, float depth)      \
    {                                                                                                   \
        const ModulationTarget target (targetId, depth);                                                \
        const ScopedLock sl (lock);                                                                     \
        const auto added = addTarget (list, id, target, maximumTargetsPerModulator);                    \
        updateOffsets();                                                                                \
        return added;                                                                                   \
    }                                                                                                   \
    void ModulationManager::remove##Kind##Target (int id, const juce::String& targetId)                \
    {                                                                                                   \
        const ScopedLock sl (lock);                                                                     \
        removeTarget (list, id, targetId);                                                              \
        updateOffsets();                                                                                \
    }                                                                                                   \
    void ModulationManager::set##Kind##TargetDepth (int id, const juce::String& targetId, float depth) \
    {                                                                                                   \
        const ScopedLock sl (lock);                                                                     \
        setTargetDepth (list, id, targetId, depth);                                                     \
        updateOffsets();                                                                                \
    }

// Each expansion defines the add, remove and depth setter for one list. All of them re-sum the
// offsets under the lock, even when nothing changed.
VORQ_TARGET_OPERATIONS (Lfo, lfos)
VORQ_TARGET_OPERATIONS (EnvelopeFollower, envelopeFollowers)
VORQ_TARGET_OPERATIONS (StepSequencer, stepSequencers)
VORQ_TARGET_OPERATIONS (Mseg, msegs)

#undef VORQ_TARGET_OPERATIONS

//==================================================================================================
void ModulationManager::setLfoConfig (int id, float rate, int rateMode, int syncedNoteValue, int barCount,
                                      bool transportSync, float phaseOffset, int waveform, bool enabled)
{
    const ScopedLock sl (lock);

    if (auto* lfo = findFirst (lfos, id))
    {
        auto& info = lfo->info;
        info.rate = rate;
        info.rateMode = rateMode;
        info.syncedNoteValue = syncedNoteValue;
        info.barCount = barCount;
        info.transportSync = transportSync;
        info.phaseOffset = phaseOffset;
        info.waveform = waveform;
        info.enabled = enabled;
        // The info part keeps the values exactly as given. The engine stores its own clamped copy.
        lfo->engine.setSettings (info);
    }
}

void ModulationManager::setEnvelopeFollowerConfig (int id, float attackMs, float releaseMs, float sensitivity,
                                                   int detectionMode, bool enabled, int audioSource,
                                                   bool filterEnabled, int filterType, float filterFrequency)
{
    const ScopedLock sl (lock);

    if (auto* follower = findFirst (envelopeFollowers, id))
    {
        auto& info = follower->info;
        info.attackMs = attackMs;
        info.releaseMs = releaseMs;
        info.sensitivity = sensitivity;
        info.detectionMode = detectionMode;
        info.enabled = enabled;
        info.audioSource = audioSource;
        info.filterEnabled = filterEnabled;
        info.filterType = filterType;
        info.filterFrequency = filterFrequency;
        // Envelope and filter state carry on. Only coefficients change, and the cut-off glides to
        // its new value.
        follower->engine.setSettings (info);
    }
}

void ModulationManager::setStepSequencerConfig (int id, int stepCount, float glide, int syncedNoteValue,
                                                bool transportSync, bool enabled)
{
    const ScopedLock sl (lock);

    if (auto* sequencer = findFirst (stepSequencers, id))
    {
        auto& info = sequencer->info;
        info.stepCount = stepCount;
        info.glide = glide;
        info.syncedNoteValue = syncedNoteValue;
        info.transportSync = transportSync;
        info.enabled = enabled;
        sequencer->engine.setSettings (info);
    }
}

void ModulationManager::setStepSequencerStepValue (int id, int stepIndex, float value)
{
    // Out-of-range steps are rejected before taking the lock.
    if (stepIndex < 0 || stepIndex >= maximumStepCount)
        return;

    const ScopedLock sl (lock);

    if (auto* sequencer = findFirst (stepSequencers, id))
    {
        // The info part stores the clamped value, while the engine receives the raw value.
        sequencer->info.stepValues[static_cast<size_t> (stepIndex)] = StepSequencer::clampStepValue (value);
        sequencer->engine.setStepValue (stepIndex, value);
    }
}

void ModulationManager::setMsegConfig (int id, float durationMs, int syncedNoteValue, bool tempoSync,
                                       bool transportSync, int loopMode, bool enabled)
{
    const ScopedLock sl (lock);

    if (auto* mseg = findFirst (msegs, id))
    {
        auto& info = mseg->info;
        info.durationMs = durationMs;
        info.syncedNoteValue = syncedNoteValue;
        info.tempoSync = tempoSync;
        info.transportSync = transportSync;
        info.loopMode = loopMode;
        info.enabled = enabled;
        mseg->engine.setSettings (info);
    }
}

//==================================================================================================
void ModulationManager::setMsegPoints (int id, const std::vector<MsegPoint>& points)
{
    // Points past maximumMsegPoints are dropped from the end before the lock is taken.
    const auto count = std::min (points.size(), static_cast<size_t> (maximumMsegPoints));
    std::vector<MsegPoint> kept (points.begin(), points.begin() + static_cast<std::ptrdiff_t> (count));

    const ScopedLock sl (lock);

    if (auto* mseg = findFirst (msegs, id))
    {
        // The engine gets its copy before kept is moved into info. Reversing these two lines would
        // hand the engine an emptied vector.
        mseg->engine.setPoints (kept);
        mseg->info.points = std::move (kept);
    }
}

void ModulationManager::addMsegPoint (int id, const MsegPoint& point)
{
    const ScopedLock sl (lock);

    if (auto* mseg = findFirst (msegs, id))
    {
        mseg->engine.addPoint (point);
        // The info part is copied back from the engine, so it holds whatever point list the engine
        // kept after adding.
        mseg->info.points = mseg->engine.getPoints();
    }
}

void ModulationManager::removeMsegPoint (int id, int index)
{
    const ScopedLock sl (lock);

    if (auto* mseg = findFirst (msegs, id))
    {
        mseg->engine.removePoint (index);
        // As with adding, the info part mirrors the engine's list, so an index the engine ignores
        // leaves both unchanged.
        mseg->info.points = mseg->engine.getPoints();
    }
}

void ModulationManager::updateMsegPoint (int id, int index, const MsegPoint& point)
{
    const ScopedLock sl (lock);

    if (auto* mseg = findFirst (msegs, id))
    {
        // Checked against the info part's points. Only then are the info part and the engine
        // updated in place.
        if (index < 0 || index >= static_cast<int> (mseg->info.points.size()))
            return;

        // The point is stored exactly as given.
        mseg->info.points[static_cast<size_t> (index)] = point;
        mseg->engine.updatePoint (index, point);
    }
}

//==================================================================================================
std::vector<LfoInfo> ModulationManager::getLfos() const
{
    const ScopedLock sl (lock);
    return copyInfos (lfos);
}

std::vector<EnvelopeFollowerInfo> ModulationManager::getEnvelopeFollowers() const
{
    const ScopedLock sl (lock);
    return copyInfos (envelopeFollowers);
}

std::vector<StepSequencerInfo> ModulationManager::getStepSequencers() const
{
    const ScopedLock sl (lock);
    return copyInfos (stepSequencers);
}

std::vector<MsegInfo> ModulationManager::getMsegs() const
{
    const ScopedLock sl (lock);
    return copyInfos (msegs);
}

int ModulationManager::getNumLfos() const
{
    const ScopedLock sl (lock);
    return static_cast<int> (lfos.size());
}

float ModulationManager::getStepSequencerStepValue (int id, int stepIndex) const
{
    // 0.5 is the fallback both for an out-of-range step and for a missing sequencer.
    if (stepIndex < 0 || stepIndex >= maximumStepCount)
        return 0.5f;

    // The lambda receives null for an unknown id and answers 0.5 for it.
    return withStepSequencer (id, [stepIndex] (const StepSequencerModulator* s)
    {
        return s != nullptr ? s->info.stepValues[static_cast<size_t> (stepIndex)] : 0.5f;
    });
}

bool ModulationManager::hasModulatorsFor (juce::StringRef targetId) const
{
    const ScopedLock sl (lock);

    // Matches by target id string. The overload below matches by resolved destination instead.
    const auto matches = [targetId] (const ModulationTarget& t) { return t.targetId == targetId; };

    return anyEnabledTarget (lfos, matches) || anyEnabledTarget (envelopeFollowers, matches)
           || anyEnabledTarget (stepSequencers, matches) || anyEnabledTarget (msegs, matches);
}

bool ModulationManager::hasModulatorsFor (ModulationDestination destination) const noexcept
{
    const ScopedLock sl (lock);
    const auto matches = [destination] (const ModulationTarget& t) { return t.destination == destination; };

    return anyEnabledTarget (lfos, matches) || anyEnabledTarget (envelopeFollowers, matches)
           || anyEnabledTarget (stepSequencers, matches) || anyEnabledTarget (msegs, matches);
}

//==================================================================================================
void ModulationManager::prepare (double newSampleRate, int newBlockSize)
{
    const ScopedLock sl (lock);
    // Stored so that followers added later are prepared to match.
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    // Preparing every existing follower resets its envelope, output, window and filter state.
    for (auto& follower : envelopeFollowers)
        follower.engine.prepare (sampleRate, blockSize);
}

double ModulationManager::getSampleRate() const
{
    const ScopedLock sl (lock);
    return sampleRate;
}

int ModulationManager::getBlockSize() const
{
    const ScopedLock sl (lock);
    return blockSize;
}

void ModulationManager::processEnvelopeFollowers (const float* const* channels, int numChannels, int numSamples,
                                                  const float* const* sideChainChannels,
                                                  int numSideChainChannels) noexcept
{
    const ScopedLock sl (lock);

    // Every follower reads the same main and side-chain pointers and picks its own source from its
    // settings.
    for (auto& follower : envelopeFollowers)
        follower.engine.process (channels, numChannels, numSamples, sideChainChannels, numSideChainChannels);

    updateOffsets();
}

void ModulationManager::advance (float elapsedSeconds) noexcept
{
    const ScopedLock sl (lock);
    // The host tempo, position and play state are read once, so every modulator in this tick sees
    // the same values.
    const auto hostBpm = bpm.load();
    const auto hostPosition = ppqPosition.load();
    const auto hostPlaying = isPlaying.load();

    for (auto& lfo : lfos)
        lfo.engine.advance (elapsedSeconds, hostBpm, hostPosition, hostPlaying);

    for (auto& sequencer : stepSequencers)
        sequencer.engine.advance (elapsedSeconds, hostBpm, hostPosition, hostPlaying);

    for (auto& mseg : msegs)
        mseg.engine.advance (elapsedSeconds, hostBpm, hostPosition, hostPlaying);

    updateOffsets();
}

// Every caller already holds the lock. The sums are rebuilt from zero each time, so a removed
// target or modulator leaves no trace.
void ModulationManager::updateOffsets() noexcept
{
    OffsetSums sums;

    for (const auto& lfo : lfos)
        if (lfo.info.enabled)
            sums.add (lfo.info.targets, lfo.engine.getValue());

    for (const auto& follower : envelopeFollowers)
        if (follower.info.enabled)
            sums.add (follower.info.targets, follower.engine.getSettings().enabled ? follower.engine.getValue() : 0.0f);

    for (const auto& sequencer : stepSequencers)
        if (sequencer.info.enabled)
            sums.add (sequencer.info.targets,
                      sequencer.engine.getSettings().enabled ? sequencer.engine.getValue() : 0.0f);

    for (const auto& mseg : msegs)
        if (mseg.info.enabled)
            sums.add (mseg.info.targets, mseg.engine.getSettings().enabled ? mseg.engine.getValue() : 0.0f);

    // Four independent values, read relaxed: no fence needed on the audio thread.
    morphOffset.store (finiteOrZero (sums[ModulationDestination::morph]), std::memory_order_relaxed);
    gainOffset.store (finiteOrZero (sums[ModulationDestination::gain]), std::memory_order_relaxed);
    qOffset.store (finiteOrZero (sums[ModulationDestination::q]), std::memory_order_relaxed);
    driveOffset.store (finiteOrZero (sums[ModulationDestination::drive]), std::memory_order_relaxed);
}

} // namespace Vorq
