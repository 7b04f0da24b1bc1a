/*
 * Builds the editor's juce::WebBrowserComponent::Options with createWebViewOptions, for a real
 * processor and relays but no browser, and inspects the result. It checks the initialisation data,
 * the relays' entries, the registered native functions against nativeFunctionTable, the backend
 * settings and the resource provider. Each registered function is invoked with a completion
 * callback and compared with the table handler called directly on a second processor.
 * SinglePageBrowser's navigation filter is tested separately against a list of admitted and
 * refused addresses.
 */
#include "core/VorqAudioProcessorWrapper.h"
#include "editor/NativeFunctionTable.h"
#include "editor/ParameterRelays.h"
#include "editor/SinglePageBrowser.h"
#include "editor/WebViewOptions.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;

// The editor's relays, without a browser: the options alone are inspected.
struct WebViewOptionsTest : ::testing::Test
{
    VorqAudioProcessorWrapper processor;
    ParameterRelays relays;
    juce::StringArray requestedPaths;

    // Initialised in-class after processor, relays and requestedPaths, which it uses. Members
    // construct in declaration order, so this field must stay below them. The provider records
    // each requested path and returns an empty plain-text resource.
    juce::WebBrowserComponent::Options options = createWebViewOptions (
        processor, relays,
        [this] (const juce::String& path) -> std::optional<juce::WebBrowserComponent::Resource>
        {
            requestedPaths.add (path);
            return juce::WebBrowserComponent::Resource { {}, "text/plain" };
        });

    // Collects every value stored under one initialisation key, in the order added. A key
    // registered several times yields several values.
    juce::StringArray initialisationValues (const juce::String& key) const
    {
        juce::StringArray values;
        for (const auto& [name, value] : options.getInitialisationData())
            if (name == key)
                values.add (value.toString());
        return values;
    }
};

TEST_F (WebViewOptionsTest, InitialisationDataAreStringsInOrder)
{
    std::vector<std::pair<juce::String, juce::var>> ours;
    // Entries whose names start with __juce__ come from the relays and are skipped, leaving the
    // editor's own five, which must be strings in a fixed order.
    for (const auto& entry : options.getInitialisationData())
        if (! entry.first.startsWith ("__juce__"))
            ours.push_back (entry);

    ASSERT_EQ (ours.size(), 5u);
    const std::pair<const char*, juce::String> expected[] = {
        { "isPro", VORQ_EDITION_PRO ? "true" : "false" },
        { "pluginVersion", "0.1.7" },
        { "companyName", "Olmet Studios" },
        { "companyWebsite", VORQ_COMPANY_WEBSITE },
        { "isDebug", "false" },
    };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (ours[i].first, expected[i].first);
        EXPECT_TRUE (ours[i].second.isString()) << ours[i].first;
        EXPECT_EQ (ours[i].second.toString(), expected[i].second);
    }
    EXPECT_TRUE (juce::String (VORQ_COMPANY_WEBSITE).startsWith ("https://"));
}

// Each relay name appears under its kind's key in registration order. No combo-box relays are
// registered, so that key holds nothing.
TEST_F (WebViewOptionsTest, RelaysContributeInTheirOrder)
{
    EXPECT_EQ (initialisationValues ("__juce__sliders"),
               (juce::StringArray { "morphSlider", "gainScaleSlider", "qScaleSlider", "driveScaleSlider",
                                    "inputGainSlider", "outputGainSlider", "mixSlider", "oversamplingFactor",
                                    "highpassFreqSlider", "lowpassFreqSlider", "highpassSlopeSlider",
                                    "lowpassSlopeSlider", "scaleKeySlider", "scaleTypeSlider" }));
    EXPECT_EQ (initialisationValues ("__juce__toggles"),
               (juce::StringArray { "bypassToggle", "deltaToggle", "highpassEnabledToggle", "lowpassEnabledToggle" }));
    EXPECT_TRUE (initialisationValues ("__juce__comboBoxes").isEmpty());
}

TEST_F (WebViewOptionsTest, RegistersExactlyThisEditionsTable)
{
    juce::StringArray registered;
    for (const auto& [name, function] : options.getNativeFunctions())
        registered.add (name.toString());

    juce::StringArray table;
    for (const auto& row : nativeFunctionTable())
        table.add (row.name);

    // Both lists are sorted before comparing, so order is ignored, but duplicates, missing names
    // and extra names still fail.
    registered.sort (false);
    table.sort (false);
    EXPECT_EQ (registered, table);
    // The browser adds the functions key itself, so the options must not carry it.
    EXPECT_EQ (initialisationValues ("__juce__functions").size(), 0) << "added by the browser itself";
}

TEST_F (WebViewOptionsTest, EachFunctionCompletesOnceWithItsHandlersReply)
{
    // Handlers keep state (ids, the log, the undo history), so the registered
    // functions drive this processor while a twin takes the same calls directly:
    // forwarding must give the same reply at every step.
    VorqAudioProcessorWrapper twin;
    const auto& functions = options.getNativeFunctions();
    for (const auto& row : nativeFunctionTable())
    {
        SCOPED_TRACE (row.name);
        const auto found = functions.find (juce::Identifier (row.name));
        ASSERT_NE (found, functions.end());
        // Page-error reports share the module's one reporter, whose de-duplication
        // answers the twin's identical report differently.
        const bool sharedState = juce::String (row.name) == "reportJsError";
        // Each function runs twice, once with no arguments and once with a string and an integer,
        // so both processors go through the same sequence of calls.
        for (const auto& args : { juce::Array<juce::var> {}, juce::Array<juce::var> { juce::var ("x"), juce::var (3) } })
        {
            int calls = 0;
            juce::var reply;
            // calls is checked right after, so the completion must fire exactly once, before the
            // registered function returns.
            found->second (args, [&] (juce::var result) { ++calls; reply = result; });
            EXPECT_EQ (calls, 1);
            // The twin is called after the registered function, at the same step, so both
            // processors have taken identical histories before each comparison.
            const auto direct = row.handler (twin, args);
            if (! sharedState)
            {
                EXPECT_EQ (juce::JSON::toString (reply), juce::JSON::toString (direct));
            }
        }
    }
}

TEST_F (WebViewOptionsTest, BackendIntegrationAndProvider)
{
    using Options = juce::WebBrowserComponent::Options;
    // The options select the WebView2 backend with native integrations on, unload the page when it
    // is hidden, add no user agent or scripts, and keep the backend's data in the temp directory.
    EXPECT_EQ (options.getBackend(), Options::Backend::webview2);
    EXPECT_TRUE (options.getNativeIntegrationsEnabled());
    EXPECT_FALSE (options.keepsPageLoadedWhenBrowserIsHidden());
    EXPECT_TRUE (options.getUserAgent().isEmpty());
    EXPECT_TRUE (options.getUserScripts().isEmpty());
    EXPECT_EQ (options.getWinWebView2BackendOptions().getUserDataFolder(),
               juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)));

    ASSERT_TRUE (options.getAllowedOrigin().has_value());
    EXPECT_EQ (*options.getAllowedOrigin(), "http://127.0.0.1:4200");

    // The provider is called directly here. Its reply comes from the fixture's lambda, which also
    // records the path it was given.
    const auto provider = options.getResourceProvider();
    ASSERT_TRUE (provider != nullptr);
    EXPECT_EQ (provider ("/x.js")->mimeType, "text/plain");
    EXPECT_EQ (requestedPaths, juce::StringArray { "/x.js" });
}

TEST (SinglePageBrowserNavigation, AdmitsExactlyTheTwoAddresses)
{
    const auto root = juce::WebBrowserComponent::getResourceProviderRoot();
    ASSERT_TRUE (root.isNotEmpty());
    // Only the resource root and devServerUrl, matched exactly, are admitted. A longer path, a
    // change of case, one dropped character, another host or scheme, and the empty string are all
    // refused.
    const std::pair<juce::String, bool> cases[] = {
        { root, true },
        { devServerUrl, true },
        { root + "index.html", false },
        { root.toUpperCase(), false },
        { root.dropLastCharacters (1), false },
        { devServerUrl + "index.html", false },
        { devServerUrl.dropLastCharacters (1), false },
        { "http://localhost:4200/", false },
        { "https://olmetstudios.com/", false },
        { "file:///etc/passwd", false },
        { "about:blank", false },
        { "", false },
    };
    for (const auto& [url, admitted] : cases)
        EXPECT_EQ (SinglePageBrowser::isAdmitted (url), admitted) << url;
}

} // namespace
