#pragma once

#include "core/AudioChainStages.h"
#include "core/AudioThreadMarks.h"
#include "core/ParameterLogQueue.h"
#include "core/SharedConstants.h"
#include "engine/MorphEQEngine.h"
#include "engine/MorphInterpolator.h"
#include "engine/SpectrumAnalyser.h"
#include "modulation/ModulationManager.h"
#include "presets/Preset.h"
#include "presets/PresetManager.h"
#include "presets/PresetReadGate.h"
#include "presets/PublishedPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace Vorq
{

// The plug-in's processor and the owner of everything an instance holds.
// The editor is added by VorqAudioProcessorWrapper.
class VorqAudioProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit VorqAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout);
    ~VorqAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The parameter tree takes in parameter values on a timer of its own only
    // while a window is open (message thread); without one, copyState() takes
    // them in whenever the state is read.
    void setParameterTreeTimerRunning (bool running);

    // Any thread. Lines beyond maxPendingLogLines drop the oldest pending ones,
    // so an instance without an editor cannot grow without limit.
    // Makes the named preset current (an unknown name has no preset behind it,
    // an empty one clears it) and jumps the bands to it when it can morph.
    void applyPreset (const juce::String& name);

    void addBackendLog (const juce::String& line);
    // A copy taken under pageStateMutex; never from the audio thread.
    juce::String getCurrentPresetName();
    juce::StringArray getAndClearBackendLogs();

    // Recomputes the bands from the current preset at this Morph position and
    // publishes them with the band snapshot. Any thread; the audio thread's
    // modulation refresh passes tryOnce and skips the tick when another
    // writer is busy, so it never waits.
    void updateInterpolatedState (float morph, bool immediate,
                                  MorphEQEngine::WriterAccess access = MorphEQEngine::WriterAccess::wait);
    float getModulatedMorph() const;
    bool isPresetMorphable (const Preset* preset) const;
    void setMorphSourceOverride (const Preset* preset);
    void clearMorphSourceOverride();

    // The preset editor's live preview (message thread). The band update plays
    // a published copy of the working preset, never the one being edited.
    void previewWorkingPreset();
    // Republishes after an edit, only while a preview is on.
    void refreshWorkingPresetPreview();
    void stopWorkingPresetPreview();

    static constexpr int maxPendingLogLines = 4096;
    static constexpr int spectrumBandCount = 64;

    // The spectra as readers see them (levels in dB, band order), computed here
    // from the samples the audio thread last published. The editor's timer tries
    // the lock once and gets false when it is busy; the resource provider waits for it.
    enum class SpectrumRead { tryOnce, wait };
    using SpectrumLevels = std::array<float, (size_t) spectrumBandCount>;
    bool readSpectra (SpectrumLevels& input, SpectrumLevels& output, SpectrumRead how);

    // The parameters with their listener registration, in registration order.
    static const std::array<const juce::ParameterID*, 16> listenedParameters;

    // The members below are shared with the editor, the native functions and the
    // state code; declaration order is destruction order, so keep it.
    ProcessorParameters parameters;
    juce::AudioProcessorValueTreeState parameterState;
    juce::UndoManager undoManager;

    std::vector<float> inputSpectrum, outputSpectrum;
    juce::SpinLock spectrumLock;
    // Guarded by spectrumLock: something new was published since readers last
    // computed the levels, so the arrays above are out of date.
    bool spectraPublished = false;
    SpectrumAnalyser inputAnalyser, outputAnalyser;

    PresetManager presetManager;

    // The page's handlers (message thread) and the host's state calls (any host
    // thread) meet on the undo history, the parameter tree it writes back,
    // currentPresetName and modulationSidebarCollapsed: each holds this mutex
    // while it touches them. The audio thread and the parameter listener never
    // take it; applyPreset runs with it held (through the undo history).
    std::mutex pageStateMutex;
    juce::String currentPresetName;
    // Atomic: band updates on parameter and audio threads read it while a preset switch writes it.
    std::atomic<const Preset*> currentPreset { nullptr };
    int editorWidth = 1024, editorHeight = 768;
    bool modulationSidebarCollapsed = true;

    juce::Array<EQPoint> bandSnapshot;
    juce::SpinLock bandSnapshotLock;
    std::atomic<bool> interpolatedStateChanged { false };
    // Working storage of the band update, touched only by the writer holding the
    // engine's turn; kept between updates so the audio thread's refresh does not allocate.
    juce::Array<InterpolatedPoint> interpolatedPoints;
    juce::Array<EQPoint> nextBandSnapshot;

    std::atomic<bool> limiterActive { false };
    std::atomic<float> morphValue { 0.0f };
    ModulationManager modulationManager;

    std::atomic<bool> modulationSuspended { false };
    std::atomic<bool> presetChanged { false };
    std::atomic<bool> isEditing { false };
    std::atomic<int> editStateIndex { 0 };

    MorphEQEngine engine;

    CutFilterStages highpassStages, lowpassStages;
    std::atomic<int> highpassSlopeIndex { 1 }, lowpassSlopeIndex { 1 };
    CutoffRamp highpassCutoff { 30.0f }, lowpassCutoff { 18000.0f };

    double sampleRate = 44100.0;

    std::atomic<float> gainScaleValue { 1.0f }, qScaleValue { 0.0f }, driveScaleValue { 0.1f };
    std::atomic<int> scaleKeyValue { 0 }, scaleTypeValue { 0 };

    double tickAccumulator = 0.0;

    LinearRamp inputGainRamp { 1.0f }, outputGainRamp { 1.0f }, mixRamp { 1.0f };
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> dryDelay { 512 };

    // Targets for the ramps and the dry-path delay, written by the parameter
    // listener on any thread; the audio thread owns the ramps and the delay
    // line and takes these over at the start of each block.
    std::atomic<float> inputGainTarget { 1.0f }, outputGainTarget { 1.0f }, mixTarget { 1.0f };
    std::atomic<float> highpassCutoffTarget { 30.0f }, lowpassCutoffTarget { 18000.0f };
    std::atomic<int> dryDelayTarget { 0 };
    std::mutex latencyMutex;   // the audio thread only tries it
    std::atomic<int> reportedLatency { 0 };
    std::recursive_mutex hostLatencyMutex;   // serialises telling the host; the audio thread only tries it
    DryPath dryPath;
    MorphInterpolator interpolator;
    // Band updates read presets inside this gate; see presets/PresetReadGate.h.
    PresetReadGate presetReadGate;
    PublishedPreset workingPresetPreview { interpolator.overridePreset, presetReadGate };

    juce::StringArray backendLog;
    juce::SpinLock backendLogLock;

    bool stateRestored = false;

    // Threads that ran this instance's audio callback; the listener neither
    // waits nor allocates on them.
    AudioThreadMarks audioThreads;

private:
    static BusesProperties busLayout();

    enum class BandUpdateMorph { none = 0, modulated = 1, raw = 2 };

    void takeOverTargets() noexcept;
    void runModulation (juce::AudioBuffer<float>& buffer, int numSamples);
    // The chain from the dry copy to the output analyser over one piece of a
    // block, no longer than prepared; the piece's peak before the limiter.
    float playPiece (juce::AudioBuffer<float>& piece, bool delta, bool dryInUse);
    void changePresetList (const std::function<void()>& change);
    // False when access was tryOnce and another writer had the turn.
    bool runBandUpdate (float morph, bool immediate, MorphEQEngine::WriterAccess access);
    void requestBandUpdate (BandUpdateMorph which, bool onAudioThread);
    bool updateLatency (MorphEQEngine::WriterAccess access);
    void tellHostLatency (MorphEQEngine::WriterAccess access);
    // Audio thread, start of a block: finishes what the listener or the
    // modulation refresh could not do without waiting.
    void completePendingWork() noexcept;

    void computeSpectraForReader();   // the caller holds spectrumLock

    juce::String parameterLogLine (int row, float value) const;
    void appendLogLine (const juce::String& line);
    void formatQueuedLogRecords();

    ParameterLogQueue parameterLog;
    std::atomic<int> pendingBandUpdate { 0 };   // a BandUpdateMorph
    std::atomic<bool> latencyPending { false }, hostLatencyPending { false };
    bool modulationWasRouted = false;           // audio thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorqAudioProcessor)
};

} // namespace Vorq
