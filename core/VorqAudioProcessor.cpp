#include "core/VorqAudioProcessor.h"
#include "diagnostics/CrashReporter.h"

namespace Vorq
{

namespace
{
    bool isMonoOrStereo (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    }

    constexpr float spectrumFloorDb = -90.0f;
    constexpr int spectrumBands = 64;
} // namespace

juce::AudioProcessor::BusesProperties VorqAudioProcessor::busLayout()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

const std::array<const juce::ParameterID*, 16> VorqAudioProcessor::listenedParameters {
    &ParamIDs::morph, &ParamIDs::gainScale, &ParamIDs::qScale, &ParamIDs::driveScale,
    &ParamIDs::inputGain, &ParamIDs::outputGain, &ParamIDs::mix, &ParamIDs::oversamplingFactor,
    &ParamIDs::highpassFreq, &ParamIDs::lowpassFreq, &ParamIDs::highpassSlope, &ParamIDs::lowpassSlope,
    &ParamIDs::bypass, &ParamIDs::delta, &ParamIDs::scaleKey, &ParamIDs::scaleType
};

VorqAudioProcessor::VorqAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor (busLayout()),
      parameters (layout),
      parameterState (*this, &undoManager, "STATE", std::move (layout)),
      inputSpectrum ((size_t) spectrumBands, spectrumFloorDb),
      outputSpectrum ((size_t) spectrumBands, spectrumFloorDb)
{
    constexpr int pointCapacity = 64;
    bandSnapshot.ensureStorageAllocated (pointCapacity);
    interpolatedPoints.ensureStorageAllocated (pointCapacity);
    nextBandSnapshot.ensureStorageAllocated (pointCapacity);

    CrashReporter::getInstance().install (VORQ_VERSION_STRING, __DATE__);
    presetManager.loadFactoryPresets();
    presetManager.listChangeGuard = [this] (const std::function<void()>& change) { changePresetList (change); };

    // The first notification through a parameter's listener list grows JUCE's
    // iterator storage for it. Host automation reaches the list on the audio
    // thread, so that first growth happens here, through a listener that does nothing.
    struct NoListener : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override {}
    } warmUp;
    for (const auto* id : listenedParameters)
    {
        auto* parameter = parameterState.getParameter (id->getParamID());
        parameterState.addParameterListener (id->getParamID(), &warmUp);
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
        parameterState.removeParameterListener (id->getParamID(), &warmUp);
        parameterState.addParameterListener (id->getParamID(), this);
    }

    // Every tick of the parameter tree's own timer posts a message into the
    // plug-in's queue, whose descriptor JUCE's wrapper registers in the host's
    // run loop. JUCE's own host gathers every ready descriptor of a pass before
    // serving any: when one of its messages in that pass releases the last
    // instance, it then serves ours through the run loop the release freed, and
    // dies. An instance without a window posts nothing, so nothing of it can
    // meet its release there.
    setParameterTreeTimerRunning (false);
}

VorqAudioProcessor::~VorqAudioProcessor()
{
    for (const auto* id : listenedParameters)
        parameterState.removeParameterListener (id->getParamID(), this);
}

void VorqAudioProcessor::setParameterTreeTimerRunning (bool running)
{
    // The tree's owner keeps its timer as a private base: only an explicit
    // cast reaches it.
    auto& timer = (juce::Timer&) parameterState;
    if (running)
        timer.startTimerHz (10);
    else
        timer.stopTimer();
}

const juce::String VorqAudioProcessor::getName() const { return VORQ_PRODUCT_NAME; }

void VorqAudioProcessor::releaseResources() {}

double VorqAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VorqAudioProcessor::acceptsMidi() const { return false; }
bool VorqAudioProcessor::producesMidi() const { return false; }
int VorqAudioProcessor::getNumPrograms() { return 1; }
int VorqAudioProcessor::getCurrentProgram() { return 0; }
void VorqAudioProcessor::setCurrentProgram (int) {}
const juce::String VorqAudioProcessor::getProgramName (int) { return {}; }
void VorqAudioProcessor::changeProgramName (int, const juce::String&) {}

bool VorqAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.getMainOutputChannelSet();
    if (! isMonoOrStereo (mainOutput))
        return false;
    if (layouts.getMainInputChannelSet() != mainOutput)
        return false;
    if (layouts.inputBuses.size() < 2)
        return true;
    const auto& sidechain = layouts.inputBuses.getReference (1);
    return sidechain.isDisabled() || isMonoOrStereo (sidechain);
}

void VorqAudioProcessor::appendLogLine (const juce::String& line)
{
    if (backendLog.size() >= maxPendingLogLines)
        backendLog.removeRange (0, backendLog.size() - maxPendingLogLines + 1);
    backendLog.add (line);
}

void VorqAudioProcessor::formatQueuedLogRecords()
{
    // Records queued by the audio thread before this call come first, so every
    // line keeps its place in the order of the changes.
    ParameterLogRecord record;
    while (parameterLog.pop (record))
        appendLogLine (parameterLogLine (record.parameter, record.value));
}

void VorqAudioProcessor::addBackendLog (const juce::String& line)
{
    const juce::SpinLock::ScopedLockType lock (backendLogLock);
    formatQueuedLogRecords();
    appendLogLine (line);
}

juce::StringArray VorqAudioProcessor::getAndClearBackendLogs()
{
    juce::StringArray drained;
    {
        const juce::SpinLock::ScopedLockType lock (backendLogLock);
        formatQueuedLogRecords();
        drained.swapWith (backendLog);
    }
    return drained;
}

} // namespace Vorq
