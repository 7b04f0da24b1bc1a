/*
 * Holds the test host's Linux-specific parts: a window that owns a plug-in's editor, an X11
 * capture of the screen under a component, and calls into a module already loaded by the dynamic
 * loader. The window's construction installs an X error handler that does nothing, then asks the
 * instance for its editor and shows it as content the window does not own. Its destruction
 * detaches that content, tells the instance and deletes the editor. The module seams find the
 * bundle's shared object and open it only if it is already mapped. ProcessCounts reads /proc/self.
 */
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

    // This is evaluated as the base-class argument, so the handler is in place before the
    // DocumentWindow constructor creates any native window.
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
    // The editor is shown as non-owned content, so the destructor below must delete it itself.
    editor = plugin.createEditorIfNeeded();
    if (editor != nullptr)
        setContentNonOwned (editor, true);
    setResizable (editor != nullptr && editor->isResizable(), false);
    setTopLeftPosition (40, 40);
    setVisible (true);
}

PluginWindow::~PluginWindow()
{
    // The order matters: the content is detached first, then the instance is told its editor is
    // going, and only then is the editor deleted.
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
    // A separate display connection is opened, and the root window is read at the component's
    // screen bounds, so whatever is on screen there is captured.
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
                // Each pixel is split as 0xRRGGBB; for example 0x336699 gives red 0x33, green 0x66
                // and blue 0x99.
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
    // The search is recursive, and the first .so under Contents is returned; an empty File is
    // returned when there is none.
    for (const auto& entry : juce::RangedDirectoryIterator (bundle.getChildFile ("Contents"), true, "*.so"))
        return entry.getFile();
    return {};
}

// Calls the named entry point of the module already loaded from bundle; false
// when the module is not loaded or has no such entry point.
template <typename Function, typename Call>
static bool callLoadedModule (const juce::File& bundle, const char* entryPoint, Call&& call)
{
    // RTLD_NOLOAD yields a handle only when the library is already mapped, so this call never
    // loads the module itself.
    auto* handle = dlopen (moduleFileOfBundle (bundle).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    auto* function = reinterpret_cast<Function*> (dlsym (handle, entryPoint));
    if (function != nullptr)
        call (*function);
    dlclose (handle);   // drops only the reference taken here
    return function != nullptr;
}

bool installWindowTestHooks (const juce::File& bundle, const juce::File& assetFolder,
                             PageReport report, void* context)
{
    using Install = void (const char*, PageReport, void*);
    return callLoadedModule<Install> (bundle, "vorqInstallWindowTestHooks", [&] (Install& install)
    {
        // A default File is passed as a null path, which the seam treats as keeping the module's
        // own assets.
        install (assetFolder == juce::File() ? nullptr : assetFolder.getFullPathName().toRawUTF8(), report, context);
    });
}

bool setReportServiceForTesting (const juce::File& bundle, const juce::String& baseUrl)
{
    using Set = void (const char*);
    return callLoadedModule<Set> (bundle, "vorqSetReportServiceForTesting", [&] (Set& set) { set (baseUrl.toRawUTF8()); });
}

ProcessCounts ProcessCounts::now()
{
    ProcessCounts counts;
    counts.threads = juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    counts.fileDescriptors = juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    // Each task's children file lists child process ids separated by spaces, and the count adds up
    // the tokens over every thread.
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                          juce::File::findDirectories))
        counts.children += juce::StringArray::fromTokens (task.getFile().getChildFile ("children").loadFileAsString(),
                                                          true).size();
    return counts;
}

} // namespace VorqHost
