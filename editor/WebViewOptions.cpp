/*
 * Builds the options the editor's browser is created from: the back end and its data folder, the
 * page's start-up values, the plumbing of each parameter relay and of the parameter-index
 * receiver, one native function per row of the native function table, an optional test report
 * function and the resource provider. The long overload takes each relay by reference and chains
 * them into the options; the short one unpacks a ParameterRelays into that same order. Every
 * native function captures the processor by reference, so the processor must outlive the browser.
 * The test report function is added only if the hooks were installed before these options are
 * built.
 */
#include "editor/WebViewOptions.h"

#include "core/SharedConstants.h"
#include "editor/NativeFunctionTable.h"
#include "editor/ParameterRelays.h"
#include "editor/WindowTestHooks.h"
#include "platform/Platform.h"

namespace Vorq
{

// The page reads these at load as strings only: the edition flag becomes "true" or "false", and
// the debug flag is always "false" here.
std::vector<std::pair<juce::String, juce::String>> pageInitialisationData()
{
    return {
        { "isPro", VORQ_EDITION_PRO ? "true" : "false" },
        { "pluginVersion", VORQ_VERSION_STRING },
        { "companyName", "Olmet Studios" },
        { "companyWebsite", VORQ_COMPANY_WEBSITE },
        { "isDebug", "false" },
    };
}

juce::WebBrowserComponent::Options createWebViewOptions (
    VorqAudioProcessor& processor,
    juce::WebSliderRelay& morphSlider,
    juce::WebSliderRelay& gainScaleSlider,
    juce::WebSliderRelay& qScaleSlider,
    juce::WebSliderRelay& driveScaleSlider,
    juce::WebSliderRelay& inputGainSlider,
    juce::WebSliderRelay& outputGainSlider,
    juce::WebSliderRelay& mixSlider,
    juce::WebSliderRelay& oversamplingFactor,
    juce::WebSliderRelay& highpassFreqSlider,
    juce::WebSliderRelay& lowpassFreqSlider,
    juce::WebSliderRelay& highpassSlopeSlider,
    juce::WebSliderRelay& lowpassSlopeSlider,
    juce::WebToggleButtonRelay& bypassToggle,
    juce::WebToggleButtonRelay& deltaToggle,
    juce::WebToggleButtonRelay& highpassEnabledToggle,
    juce::WebToggleButtonRelay& lowpassEnabledToggle,
    juce::WebSliderRelay& scaleKeySlider,
    juce::WebSliderRelay& scaleTypeSlider,
    juce::WebControlParameterIndexReceiver& parameterIndexReceiver,
    juce::WebBrowserComponent::ResourceProvider resourceProvider)
{
    using Options = juce::WebBrowserComponent::Options;

    // The WebView2 settings are ignored by the Linux back end but kept, so the
    // options read the same on every platform.
    const auto temporaryFolder = Platform::getTemporaryFolderPath();
    // An empty temporary path leaves the WebView2 data folder as a default juce::File rather than
    // a file built from empty text.
    auto options = Options {}
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (Options::WinWebView2 {}.withUserDataFolder (
            temporaryFolder.isEmpty() ? juce::File() : juce::File (temporaryFolder)))
        .withNativeIntegrationEnabled (true);

    // Each pair is added in the order the list gives.
    for (const auto& [key, value] : pageInitialisationData())
        options = options.withInitialisationData (key, value);

    // The eighteen relays first, then the receiver; each adds only its own plumbing, so one left
    // out here would leave that control on the page with no link to its parameter.
    options = options.withOptionsFrom (morphSlider)
                     .withOptionsFrom (gainScaleSlider)
                     .withOptionsFrom (qScaleSlider)
                     .withOptionsFrom (driveScaleSlider)
                     .withOptionsFrom (inputGainSlider)
                     .withOptionsFrom (outputGainSlider)
                     .withOptionsFrom (mixSlider)
                     .withOptionsFrom (oversamplingFactor)
                     .withOptionsFrom (highpassFreqSlider)
                     .withOptionsFrom (lowpassFreqSlider)
                     .withOptionsFrom (highpassSlopeSlider)
                     .withOptionsFrom (lowpassSlopeSlider)
                     .withOptionsFrom (bypassToggle)
                     .withOptionsFrom (deltaToggle)
                     .withOptionsFrom (highpassEnabledToggle)
                     .withOptionsFrom (lowpassEnabledToggle)
                     .withOptionsFrom (scaleKeySlider)
                     .withOptionsFrom (scaleTypeSlider)
                     .withOptionsFrom (parameterIndexReceiver);

    // The handler returns its reply, so the completion runs exactly once on every path.
    for (const auto& row : nativeFunctionTable())
        options = options.withNativeFunction (juce::Identifier (row.name),
                                              [&processor, handler = row.handler] (const juce::Array<juce::var>& args,
                                                                                   juce::WebBrowserComponent::NativeFunctionCompletion completion)
                                              {
                                                  // The handler's return value is the reply; the
                                                  // completion is called once per call, straight after
                                                  // the handler.
                                                  completion (handler (processor, args));
                                              });

    // Checked when the options are built, not when the page calls, so hooks installed after this
    // point add no report function to this browser.
    if (WindowTestHooks::isReportInstalled())
        options = options.withNativeFunction (juce::Identifier (WindowTestHooks::reportFunctionName),
                                              [] (const juce::Array<juce::var>& args,
                                                  juce::WebBrowserComponent::NativeFunctionCompletion completion)
                                              {
                                                  // The whole argument list goes out as one JSON text;
                                                  // the page gets an empty reply once it has been
                                                  // handed over.
                                                  WindowTestHooks::report (juce::JSON::toString (juce::var (args), true));
                                                  completion ({});
                                              });

    // The origin taken from devServerUrl is passed as the allowed origin alongside the provider.
    return options.withResourceProvider (std::move (resourceProvider), juce::URL (devServerUrl).getOrigin());
}

// Same result as the long overload, with the relays taken from one ParameterRelays.
juce::WebBrowserComponent::Options createWebViewOptions (VorqAudioProcessor& processor, ParameterRelays& relays,
                                                         juce::WebBrowserComponent::ResourceProvider resourceProvider)
{
    auto& r = relays;
    // The arguments are positional and most share one type, so two relays swapped here would still
    // compile and wire each page control to the other's parameter.
    return createWebViewOptions (processor, r.morphSlider, r.gainScaleSlider, r.qScaleSlider, r.driveScaleSlider,
                                 r.inputGainSlider, r.outputGainSlider, r.mixSlider, r.oversamplingFactor,
                                 r.highpassFreqSlider, r.lowpassFreqSlider, r.highpassSlopeSlider, r.lowpassSlopeSlider,
                                 r.bypassToggle, r.deltaToggle, r.highpassEnabledToggle, r.lowpassEnabledToggle,
                                 r.scaleKeySlider, r.scaleTypeSlider, r.parameterIndexReceiver,
                                 std::move (resourceProvider));
}

} // namespace Vorq
