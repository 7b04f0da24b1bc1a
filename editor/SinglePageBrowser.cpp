#include "editor/SinglePageBrowser.h"

#include "core/SharedConstants.h"

namespace Vorq
{

bool SinglePageBrowser::pageAboutToLoad (const juce::String& newURL)
{
    return isAdmitted (newURL);
}

bool SinglePageBrowser::isAdmitted (const juce::String& url)
{
    // Exact, case-sensitive: a path below the root is a navigation away from the page.
    return url == devServerUrl || url == getResourceProviderRoot();
}

void SinglePageBrowser::pageFinishedLoading (const juce::String&)
{
    if (onPageLoaded)
        onPageLoaded();
}

} // namespace Vorq
