#include "core/VorqAudioProcessor.h"
#include "core/StateXmlReader.h"
#include "text/NumberText.h"

#include <cmath>
#include <limits>

namespace Vorq
{

namespace
{
    const juce::Identifier currentPresetNameId { "currentPresetName" };
    const juce::Identifier editorWidthId { "editorWidth" };
    const juce::Identifier editorHeightId { "editorHeight" };
    const juce::Identifier sidebarId { "modulationSidebarCollapsed" };
    const juce::Identifier modulationStateId { "modulationState" };

    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    // JUCE's binary XML wrapper, read as the state format defines it: a length
    // larger than the data reads only the bytes present.
    juce::ValueTree unwrapState (const void* data, int size)
    {
        if (data == nullptr || size <= 8)
            return {};
        const auto* bytes = static_cast<const juce::uint8*> (data);
        if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
            return {};
        // Lengths of 2^31 and above are corrupt (JUCE's own reader refuses them too).
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4);
        if (length <= 0 || length >= 0x80000000LL)
            return {};
        const auto available = std::min (length, (juce::int64) size - 8);
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) available);
        return StateXmlReader::read (text);
    }

    // A value that is no finite number would reach its parameter as NaN: it restores as the
    // parameter's default instead, as does text whose reading would overflow. Every other value
    // is handed on as the number read here, so that the parameters never read text themselves.
    void restoreParameterValuesAsNumbers (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
    {
        static const juce::Identifier idId { "id" }, valueId { "value" };

        for (auto child : tree)
        {
            if (! child.hasProperty (valueId))
                continue;

            const auto& property = child.getProperty (valueId);
            const auto value = property.isString() ? NumberText::toDouble (property.toString()) : static_cast<double> (property);
            if (value.has_value() && std::isfinite (*value) && std::abs (*value) <= (double) std::numeric_limits<float>::max())
            {
                if (property.isString())
                    child.setProperty (valueId, *value, nullptr);
                continue;
            }

            if (auto* parameter = parameters.getParameter (child.getProperty (idId).toString()))
                child.setProperty (valueId, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        }
    }
} // namespace

void VorqAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree tree;
    {
        // Copying the state writes pending parameter values into the undo
        // history, which the page's handlers use on the message thread.
        const std::lock_guard<std::mutex> lock (pageStateMutex);
        tree = parameterState.copyState();
        tree.setProperty (currentPresetNameId, currentPresetName, nullptr);
        tree.setProperty (editorWidthId, editorWidth, nullptr);
        tree.setProperty (editorHeightId, editorHeight, nullptr);
        tree.setProperty (sidebarId, modulationSidebarCollapsed, nullptr);
    }
    tree.setProperty (modulationStateId, juce::JSON::toString (modulationManager.toVar()), nullptr);

    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void VorqAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    stateRestored = true;

    auto tree = unwrapState (data, sizeInBytes);
    if (! tree.isValid() || ! tree.getType().toString().equalsIgnoreCase (parameterState.state.getType().toString()))
        return;

    {
        // Replacing the state clears the undo history and the preset name is
        // the page's too: neither may change under a handler on the message thread.
        const std::lock_guard<std::mutex> lock (pageStateMutex);

        currentPresetName = tree.getProperty (currentPresetNameId, juce::String()).toString();

        const int width = tree.getProperty (editorWidthId, 1024);
        const int height = tree.getProperty (editorHeightId, 768);
        editorWidth = width < 100 ? 1024 : std::max (width, 500);
        editorHeight = height < 100 ? 768 : std::max (height, 300);

        modulationSidebarCollapsed = tree.getProperty (sidebarId, true);

        const auto restore = modulationManager.fromText (tree.getProperty (modulationStateId, juce::String()).toString());
        addBackendLog (restore.restored ? "Restored modulation state with " + juce::String (modulationManager.getNumLfos()) + " modulators"
                                        : restore.refusal);

        restoreParameterValuesAsNumbers (tree, parameterState);
        parameterState.replaceState (tree);

        if (currentPresetName.isNotEmpty())
        {
            const auto* preset = presetManager.findPreset (currentPresetName);
            currentPreset = preset;
            if (preset != nullptr)
            {
                addBackendLog ("Restored preset: " + currentPresetName);
                updateInterpolatedState (morphValue, true);
            }
        }
        else
        {
            // A state saved without a preset leaves none current, as switching to no preset does.
            currentPreset = nullptr;
        }

        // An open page shows, steps from and lists around the restored name, as after a switch.
        presetChanged = true;
    }

    if (auto* editor = getActiveEditor())
        editor->setSize (editorWidth, editorHeight);
}

} // namespace Vorq
