#include "PluginWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

namespace VorqHost
{
namespace
{
    // The module's own copy of JUCE installs and later restores X error
    // handlers as its windowing starts and stops, which can leave Xlib's
    // default handler (it exits the process) in place. A DAW ignores such
    // errors; so does this host.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    juce::String ownWindowName (juce::AudioPluginInstance& plugin)
    {
        XSetErrorHandler (ignoreXError);
        return plugin.getName();
    }
}

PluginWindow::PluginWindow (juce::AudioPluginInstance& pluginToShow)
    : juce::DocumentWindow (ownWindowName (pluginToShow), juce::Colours::black, juce::DocumentWindow::closeButton),
      plugin (pluginToShow)
{
    setUsingNativeTitleBar (false);
    editor = plugin.createEditorIfNeeded();
    if (editor != nullptr)
        setContentNonOwned (editor, true);
    setResizable (editor != nullptr && editor->isResizable(), false);
    setTopLeftPosition (40, 40);
    setVisible (true);
}

PluginWindow::~PluginWindow()
{
    clearContentComponent();
    if (editor != nullptr)
        plugin.editorBeingDeleted (editor);
    delete editor;
}

void PluginWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

juce::Image captureWindow (juce::Component& window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto area = window.getScreenBounds();
    juce::Image image;
    if (auto* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto value = XGetPixel (shot, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value >> 16) & 0xff),
                                                           (juce::uint8) ((value >> 8) & 0xff),
                                                           (juce::uint8) (value & 0xff)));
            }
        XDestroyImage (shot);
    }
    XCloseDisplay (display);
    return image;
}

juce::File moduleFileOfBundle (const juce::File& bundle)
{
    for (const auto& entry : juce::RangedDirectoryIterator (bundle.getChildFile ("Contents"), true, "*.so"))
        return entry.getFile();
    return {};
}

bool installWindowTestHooks (const juce::File& bundle, const juce::File& assetFolder,
                             PageReport report, void* context)
{
    const auto module = moduleFileOfBundle (bundle);
    auto* handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    using Install = void (*) (const char*, PageReport, void*);
    auto* install = reinterpret_cast<Install> (dlsym (handle, "vorqInstallWindowTestHooks"));
    if (install != nullptr)
        install (assetFolder == juce::File() ? nullptr : assetFolder.getFullPathName().toRawUTF8(), report, context);
    dlclose (handle);   // drops only the reference taken here
    return install != nullptr;
}

bool setReportServiceForTesting (const juce::File& bundle, const juce::String& baseUrl)
{
    auto* handle = dlopen (moduleFileOfBundle (bundle).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    using Set = void (*) (const char*);
    auto* set = reinterpret_cast<Set> (dlsym (handle, "vorqSetReportServiceForTesting"));
    if (set != nullptr)
        set (baseUrl.toRawUTF8());
    dlclose (handle);   // drops only the reference taken here
    return set != nullptr;
}

ProcessCounts ProcessCounts::now()
{
    ProcessCounts counts;
    counts.threads = juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    counts.fileDescriptors = juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                          juce::File::findDirectories))
        counts.children += juce::StringArray::fromTokens (task.getFile().getChildFile ("children").loadFileAsString(),
                                                          true).size();
    return counts;
}

} // namespace VorqHost
