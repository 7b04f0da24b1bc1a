#include "diagnostics/DemangledLength.h"

#include "diagnostics/MangledNameReckoner.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Vorq::DemangledLength
{
namespace
{
    bool isSymbolCharacter (char c)
    {
        return isLower (c) || isUpper (c) || isDigit (c) || c == '_' || c == '.' || c == '$';
    }

    // Where the references to each parameter were printed, by a reading.
    MangledNameReckoner::ReferenceScopes referenceScopesOf (const MangledNameReckoner& reading)
    {
        MangledNameReckoner::ReferenceScopes scopes;
        scopes.allAnywhere = reading.tooManyReferences;
        scopes.anywhere.resize ((std::size_t) reading.templateParameters);
        std::vector<int> firstEncoding (scopes.anywhere.size(), -1);
        for (const auto& [parameter, encoding] : reading.referencePrints)
        {
            if (firstEncoding[parameter] < 0)
                firstEncoding[parameter] = encoding;
            else if (firstEncoding[parameter] != encoding)
                scopes.anywhere[parameter] = true;
        }
        for (const auto parameter : reading.referencesInTemplateArguments)
            scopes.anywhere[parameter] = true;
        return scopes;
    }

    // Reads the whole name. The demangler reads an unresolved name a second
    // time in its old form when the first reading fails; such names are not
    // vouched for (a reading that fails here where the demangler's goes on
    // must not become a different reading that succeeds).
    template <typename Use>
    bool reckon (std::string_view name, std::uint64_t packLength, MangledNameReckoner::ReferenceScopes scopes, Use&& use)
    {
        MangledNameReckoner reckoner (name, packLength, std::move (scopes));
        auto whole = reckoner.whole();
        if (! whole)
            return false;
        use (reckoner, *whole);
        return true;
    }
} // namespace

std::optional<std::size_t> upperBound (std::string_view mangledName)
{
    if (mangledName.size() > maxMangledBytes || mangledName.substr (0, 2) != "_Z"
        || ! std::all_of (mangledName.begin(), mangledName.end(), isSymbolCharacter))
        return {};

    // Once to learn the longest pack and where references to parameters are
    // printed, once to reckon with them.
    std::uint64_t longestPack = 0;
    MangledNameReckoner::ReferenceScopes scopes;
    if (! reckon (mangledName, 0, scopes, [&] (const MangledNameReckoner& first, const Component&)
        {
            longestPack = first.longestPack;
            scopes = referenceScopesOf (first);
        }))
        return {};

    std::optional<std::size_t> bound;
    reckon (mangledName, longestPack, scopes, [&] (const MangledNameReckoner& reckoner, const Component& whole)
    {
        if (times (times (2, reckoner.templates), times (2, reckoner.referencesToParameters)) > maxScopeRecords)
            return;

        // A parameter not resolved where it is read prints at most the
        // longest argument of a template printed as a function's name (of
        // any template, once a conversion operator looks one up), whose own
        // parameters resolve one scope further out. The demangler prints each
        // parameter inside itself at most once, so such a chain passes each
        // parameter of those arguments at most twice.
        const auto arguments = reckoner.hasConversion ? reckoner.longestArgument : reckoner.longestPushedArgument;
        const auto chainable = reckoner.hasConversion ? reckoner.templateParameters
                                                      : arguments.distinctParameters (reckoner.templateParameters);
        const auto perParameter = arguments.parameters();
        std::uint64_t argument = plus (arguments.fixed, times (perParameter, unresolvedParameter));
        for (std::uint64_t level = 0; perParameter != 0 && level < 2 * chainable && argument < saturation; ++level)
            argument = plus (arguments.fixed, times (perParameter, plus (unresolvedParameter, argument)));
        const auto parameter = plus (unresolvedParameter, argument);

        const auto length = plus (whole.length.fixed, times (whole.length.parameters(), parameter));
        if (length < saturation)
            bound = (std::size_t) length;
    });
    return bound;
}

} // namespace Vorq::DemangledLength
