// Input: a few calls the page makes, one a line: the line's first byte picks
// the function (its place in the edition's table, modulo the table's size),
// the rest is the JSON text of its argument list (another value stands for a
// list of that one argument, nothing for none). Each call goes through the
// function the Pro editor's browser options register under that name, as
// the browser calls it, and must complete exactly once with a reply the page
// can read. Every input starts from the same processor: the state it had when
// built, no edit in progress, no user preset on disk.

#include "FuzzSupport.h"

#include "../editor/PageValue.h"

#include "core/VorqAudioProcessorWrapper.h"
#include "editor/NativeFunctionTable.h"
#include "editor/ParameterRelays.h"
#include "editor/WebViewOptions.h"

namespace
{
    using Options = juce::WebBrowserComponent::Options;

    constexpr int maxCallsPerInput = 16;

    // What the editor builds its browser from, without a browser.
    struct Session
    {
        Vorq::VorqAudioProcessorWrapper processor;
        Vorq::ParameterRelays relays;
        Options options = Vorq::createWebViewOptions (processor, relays, [] (const juce::String&)
        {
            return std::optional<juce::WebBrowserComponent::Resource>();
        });
        juce::MemoryBlock initialState;
        juce::Array<Vorq::Preset> initialPresets;

        Session()
        {
            processor.prepareToPlay (48000.0, 64);
            processor.getStateInformation (initialState);
            initialPresets = processor.presetManager.presets;
        }
    };

    // Never destroyed: the fuzzer ends the process from inside a run, and JUCE's
    // timers would outlive what they report to.
    Session* session = nullptr;

    const juce::WebBrowserComponent::NativeFunction& registered (const char* name)
    {
        const auto& functions = session->options.getNativeFunctions();
        const auto found = functions.find (juce::Identifier (name));
        if (found == functions.end())
            VorqFuzz::fail ("a function of the table is not registered", name);
        return found->second;
    }

    void startOver()
    {
        auto& processor = session->processor;
        registered ("exitEditMode") ({}, [] (juce::var) {});

        // A save under a new name takes the old name's preset off the list (the
        // list only ever loses presets). It gets them back through the guard
        // every change to the list goes through: a new processor instead, which
        // reads the factory presets again, cost most of the run's time.
        auto& presets = processor.presetManager;
        if (presets.presets.size() != session->initialPresets.size())
            presets.listChangeGuard ([&] { presets.presets = session->initialPresets; });

        processor.setStateInformation (session->initialState.getData(), (int) session->initialState.getSize());
        processor.undoManager.clearUndoHistory();
        processor.getAndClearBackendLogs();
        Vorq::PresetManager::getUserPresetsFolder().deleteRecursively();
    }

    // What the browser can send: valid UTF-8 (JSON from the page's script)
    // that never nests deeply nor holds long numbers. JUCE's parser, which
    // the browser's messages go through too, recurses per level and adds up a
    // number's digits in a 64-bit integer and its exponent's in an int
    // without a check: text that could make it do either is left out.
    bool isWhatThePageCouldSend (const std::string& text)
    {
        if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
            return false;

        int openings = 0, digits = 0;
        bool exponent = false;
        char before = 0, twoBefore = 0;
        for (const auto c : text)
        {
            if (c == '[' || c == '{')
                ++openings;
            if (c >= '0' && c <= '9')
            {
                if (digits++ == 0)
                    exponent = before == 'e' || before == 'E'
                               || ((before == '+' || before == '-') && (twoBefore == 'e' || twoBefore == 'E'));
            }
            else
            {
                digits = 0;
            }
            if (openings > 64 || digits > (exponent ? 9 : 18))
                return false;
            twoBefore = before;
            before = c;
        }
        return true;
    }

    juce::Array<juce::var> argumentsFrom (const std::string& text)
    {
        if (text.empty())
            return {};
        const auto value = juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
        if (const auto* list = value.getArray())
            return *list;
        return { value };
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VorqFuzz::setUp();
    session = new Session();
    VorqFuzz::leaveFaultsToTheFuzzer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::vector<std::pair<const char*, std::string>> calls;
    const auto table = Vorq::nativeFunctionTable();
    const std::string input (reinterpret_cast<const char*> (data), size);
    for (std::size_t start = 0; start < input.size() && (int) calls.size() < maxCallsPerInput;)
    {
        const auto end = std::min (input.find ('\n', start), input.size());
        if (end > start)
        {
            const auto arguments = input.substr (start + 1, end - start - 1);
            if (! isWhatThePageCouldSend (arguments))
                return 0;
            calls.emplace_back (table[(unsigned char) input[start] % table.size()].name, arguments);
        }
        start = end + 1;
    }

    startOver();
    for (const auto& [name, text] : calls)
    {
        int completions = 0;
        juce::var reply;
        registered (name) (argumentsFrom (text), [&] (juce::var result)
        {
            ++completions;
            reply = std::move (result);
        });

        const auto call = juce::String (name) + " " + juce::String::fromUTF8 (text.data(), (int) text.size());
        if (completions != 1)
            VorqFuzz::fail ("a call did not complete exactly once", call + "\ncompletions: " + juce::String (completions));
        if (! Vorq::PageTest::isPageValue (reply))
            VorqFuzz::fail ("a reply is no value the page can read", call);
    }
    return 0;
}
