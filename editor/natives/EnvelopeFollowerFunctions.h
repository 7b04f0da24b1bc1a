/*
 * Declares the envelope-follower native functions, each with the table's handler signature of
 * processor and argument list returning its reply.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

class VorqAudioProcessor;

// The page's envelope-follower functions, and whether the host feeds the side-chain input.
juce::var addEnvelopeFollower (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
// Each reads its arguments by position; a list longer than a handler reads is accepted, and the
// extra values are ignored.
juce::var removeEnvelopeFollower (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setEnvelopeFollowerConfig (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var addEnvelopeFollowerTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var removeEnvelopeFollowerTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setEnvelopeFollowerTargetDepth (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getEnvelopeFollowerValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getSidechainStatus (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);

} // namespace Vorq
