#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace Vorq
{

// The editor's browser: it shows our page and nothing else. Navigation is
// admitted only to the resource provider's root and to the development server.
class SinglePageBrowser : public juce::WebBrowserComponent
{
public:
    using juce::WebBrowserComponent::WebBrowserComponent;

    bool pageAboutToLoad (const juce::String& newURL) override;
    void pageFinishedLoading (const juce::String& url) override;

    // Message thread, each time the page has loaded: a page that loads after
    // the last change would otherwise wait for the next one to see the bands.
    std::function<void()> onPageLoaded;

    static bool isAdmitted (const juce::String& url);
};

} // namespace Vorq
