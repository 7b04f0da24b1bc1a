#include "modulation/ModulationStateScan.h"

#include "modulation/ModulationStateLimits.h"
#include "text/JsonKeyLimits.h"

#include <string_view>
#include <vector>

namespace Vorq
{

namespace
{
    using ModulationStateLimits::Kind;
    using ModulationStateLimits::kinds;

    // What a container holds, as far as the limits care.
    enum class Role
    {
        other,
        root,
        kindList,  // the array of one kind
        modulator, // an object in it
        targetList // a modulator's "targets" array
    };

    struct Frame
    {
        bool isObject = false;
        Role role = Role::other;
        int kind = 0;
        int count = 0;        // modulators of a kind list, targets of a modulator
        int owner = -1;       // the modulator frame a target list counts into
        Role valueRole = Role::other; // for the value after the key just read
        int valueKind = 0;
    };

    const JsonKeyLimits::KnownKeys& knownKeys()
    {
        static const JsonKeyLimits::KnownKeys known { ModulationStateKeys::all };
        return known;
    }

    int kindOf (std::string_view key) noexcept
    {
        for (int k = 0; k < (int) std::size (kinds); ++k)
            if (key == kinds[k].key.toString().toRawUTF8())
                return k;

        return -1;
    }

    // Reads the text once, as JUCE's parser will: its strings, numbers and keys where the parser
    // finds them, the keys' escapes read.
    class Scanner
    {
    public:
        explicit Scanner (const juce::String& text) : model (text), keyLimits (knownKeys()) {}

        juce::String run()
        {
            using Step = JsonParserModel::Step;

            for (;;)
            {
                const auto step = model.next();
                const auto name = step == Step::key ? model.key() : std::string_view {};

                if (step != Step::stopped && step != Step::refused)
                    if (auto refusal = keyLimits.refusalAt (step, name); refusal.isNotEmpty())
                        return refusal;

                switch (step)
                {
                    case Step::objectStart:
                    case Step::arrayStart:
                        if (! countValue())
                            return tooManyValues();
                        open (step == Step::objectStart);
                        break;

                    case Step::end:
                        if (auto refusal = close(); refusal.isNotEmpty())
                            return refusal;
                        break;

                    case Step::key:
                        if (auto refusal = key (name); refusal.isNotEmpty())
                            return refusal;
                        break;

                    case Step::scalar:
                        if (! countValue())
                            return tooManyValues();
                        scalar();
                        break;

                    // Where the parser stops it builds nothing more. Text it would fault on, the
                    // parser's guard, which runs first, refuses.
                    case Step::stopped:
                    case Step::refused:
                        return {};
                }
            }
        }

    private:
        JsonParserModel model;
        JsonKeyLimits keyLimits;
        std::vector<Frame> frames;
        int values = 0;

        bool countValue() noexcept
        {
            return ++values <= ModulationStateScan::maximumValues;
        }

        static juce::String tooManyValues()
        {
            return "more than " + juce::String (ModulationStateScan::maximumValues)
                   + " values, more than any state within the limits holds";
        }

        // The role the next value takes where it stands, and takes it off the frame.
        Frame roleOfNextValue()
        {
            Frame next;

            if (frames.empty())
            {
                next.role = Role::root;
                return next;
            }

            auto& top = frames.back();

            if (top.isObject)
            {
                next.role = top.valueRole;
                next.kind = top.valueKind;
                top.valueRole = Role::other;
                if (next.role == Role::targetList)
                    next.owner = (int) frames.size() - 1;
            }
            else if (top.role == Role::kindList)
            {
                next.role = Role::modulator;
                next.kind = top.kind;
            }
            else if (top.role == Role::targetList)
            {
                next.role = Role::targetList; // marks an element of the list
                next.owner = top.owner;
            }

            return next;
        }

        void open (bool isObject)
        {
            auto frame = roleOfNextValue();
            frame.isObject = isObject;

            if (frame.role == Role::root)
            {
                if (! isObject)
                    frame.role = Role::kindList; // a bare array is a list of LFOs
            }
            else if (frame.role == Role::modulator)
            {
                // Only objects count: fromVar skips the rest of a kind's list.
                if (isObject)
                    ++frames.back().count;
                else
                    frame.role = Role::other;
            }
            else if (frame.role == Role::targetList)
            {
                if (frames.back().role == Role::targetList)
                {
                    // An element of a target list: an object is a target.
                    if (isObject)
                        ++frames[(size_t) frame.owner].count;
                    frame.role = Role::other;
                }
                else if (isObject)
                {
                    frame.role = Role::other; // "targets" that is no array: the older form, one at most
                }
            }
            else if (frame.role == Role::kindList && isObject)
            {
                frame.role = Role::other;
            }

            frames.push_back (frame);
        }

        juce::String close()
        {
            const auto frame = frames.back();
            frames.pop_back();

            if (frame.role == Role::kindList && frame.count > kinds[frame.kind].limit)
                return ModulationStateLimits::tooMany (kinds[frame.kind], frame.count);

            if (frame.role == Role::modulator && frame.count > ModulationManager::maximumTargetsPerModulator)
                return ModulationStateLimits::tooManyTargets (kinds[frame.kind], frame.count);

            return {};
        }

        void scalar()
        {
            // A value that is no container takes no role; a scalar "targets" leaves none.
            if (! frames.empty() && frames.back().isObject)
                frames.back().valueRole = Role::other;
        }

        juce::String key (std::string_view name)
        {
            auto& top = frames.back();
            top.valueRole = Role::other;

            if (top.role == Role::root)
            {
                if (const auto kind = kindOf (name); kind >= 0)
                {
                    top.valueRole = Role::kindList;
                    top.valueKind = kind;
                }
            }
            else if (top.role == Role::modulator && name == ModulationStateKeys::targets.toString().toRawUTF8())
            {
                // The last "targets" of an object is the one the parser keeps.
                top.count = 0;
                top.valueRole = Role::targetList;
            }

            return {};
        }
    };
} // namespace

juce::String ModulationStateScan::refusalOf (const juce::String& jsonText)
{
    return Scanner (jsonText).run();
}

} // namespace Vorq
