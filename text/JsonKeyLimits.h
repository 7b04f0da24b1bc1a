#pragma once

#include "text/JsonParserModel.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Vorq
{

// Bounds what the keys of a text cost juce::JSON::parse, checked on the walk that runs before it,
// so that reading the text costs time linear in its length.
//
// The parser puts every new key name into JUCE's global string pool, a sorted array that grows
// by a copy per name, and finds each key among those of its object one by one: 100,000 distinct
// names take seconds, a few MB of them minutes. A text may take at most maximumUnknownKeys names
// beyond those its reader knows.
//
// A name given again in one object has its new value compared with the one held; two lists are
// compared element by element, text read as a number or truth value where the other list holds
// one. A list holding one long text, then the same name again and again with a list of the number
// that text reads as, has the long text read at every repeat: 2 MB took 87 s. A name may therefore
// take a list at most twice in one object: each list is then compared at most once, with one
// other, and all comparisons together read no more than the text.
class JsonKeyLimits
{
public:
    // Far above what a later version could add to a document's or a state's keys.
    static constexpr int maximumUnknownKeys = 1024;

    static constexpr int maximumListsUnderOneName = 2;

    // The names a reader knows.
    class KnownKeys
    {
    public:
        // The names of these identifiers, which must outlive this.
        KnownKeys (std::initializer_list<std::span<const juce::Identifier* const>> lists);

    private:
        friend class JsonKeyLimits;
        std::unordered_map<std::string_view, int> ids;
    };

    // known must outlive this.
    explicit JsonKeyLimits (const KnownKeys& known);

    // Each step of the walk in turn, on a key step with the name JsonParserModel::key read: true
    // while the text stays within the bounds. Every step of a long text passes here, so the
    // steps that cost nothing are decided inline.
    bool withinBounds (JsonParserModel::Step step, std::string_view key = {})
    {
        using Step = JsonParserModel::Step;

        switch (step)
        {
            case Step::key:
                return named (key);

            case Step::arrayStart:
                if (! open.empty() && open.back().isObject && ! listStarts())
                    return false;
                open.push_back ({ false, -1, listsUnderNames.size() });
                return true;

            case Step::objectStart:
                open.push_back ({ true, -1, listsUnderNames.size() });
                return true;

            case Step::end:
                listsUnderNames.resize (open.back().listsFrom);
                open.pop_back();
                return true;

            case Step::scalar:
            case Step::stopped:
            case Step::refused:
                break;
        }

        return true;
    }

    // Why the text left the bounds, for the backend log; empty while it has not.
    juce::String refusal() const;

    // Both in one: empty while the text stays within the bounds, else why not.
    juce::String refusalAt (JsonParserModel::Step step, std::string_view key = {})
    {
        return withinBounds (step, key) ? juce::String() : refusal();
    }

private:
    struct NameHash
    {
        using is_transparent = void;
        size_t operator() (std::string_view name) const noexcept { return std::hash<std::string_view> {}(name); }
    };

    struct Container
    {
        bool isObject = false;
        int name = -1;          // in an object, the id of the key read last
        size_t listsFrom = 0;   // in an object, where its entries in listsUnderNames begin
    };

    struct ListsUnderName
    {
        int name = 0;
        int count = 0;
    };

    const KnownKeys& knownKeys;
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> unknownKeys;
    std::vector<Container> open;
    // The names of the open objects that hold lists, innermost last: an object's own come last
    // once the containers inside it have closed. Nothing is allocated per object.
    std::vector<ListsUnderName> listsUnderNames;

    enum class Bound
    {
        none,
        unknownKeys,
        listsUnderOneName
    };
    Bound exceeded = Bound::none;

    bool named (std::string_view key);
    // In an object, a list under the name read last.
    bool listStarts();
};

} // namespace Vorq
