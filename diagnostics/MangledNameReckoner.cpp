/*
 * Walks a mangled name by recursive descent, with one method per grammar production. Each method
 * returns a Component whose length bounds what the demangler prints for that part, or nothing when
 * the part is not read. addSubstitution stores substitution candidates in the order they are met,
 * with a record of the current encoding and the span of referenceLog that the part's
 * template-parameter references occupy; substitution() returns a stored Component and replays
 * those references. lastName, inExpression and inConversion carry state between productions:
 * ctorDtorName prints the last source name, and operatorName uses inExpression to choose between a
 * cast and a conversion. currentEncoding numbers each nested encoding, so every logged reference
 * is tied to where it was printed.
 */
#include "diagnostics/MangledNameReckoner.h"

#include <cstring>

namespace Vorq::DemangledLength
{
namespace
{
    // The demangler's operator codes: what each prints, how many operands it takes.
    constexpr Operator operators[] {
        { "aN", "&=", 2 }, { "aS", "=", 2 }, { "aa", "&&", 2 }, { "ad", "&", 1 }, { "an", "&", 2 },
        { "at", "alignof ", 1 }, { "aw", "co_await ", 1 }, { "az", "alignof ", 1 }, { "cc", "const_cast", 2 },
        { "cl", "()", 2 }, { "cm", ",", 2 }, { "co", "~", 1 }, { "dV", "/=", 2 }, { "dX", "[...]=", 3 },
        { "da", "delete[] ", 1 }, { "dc", "dynamic_cast", 2 }, { "de", "*", 1 }, { "di", "=", 2 },
        { "dl", "delete ", 1 }, { "ds", ".*", 2 }, { "dt", ".", 2 }, { "dv", "/", 2 }, { "dx", "]=", 2 },
        { "eO", "^=", 2 }, { "eo", "^", 2 }, { "eq", "==", 2 }, { "fL", "...", 3 }, { "fR", "...", 3 },
        { "fl", "...", 2 }, { "fr", "...", 2 }, { "ge", ">=", 2 }, { "gs", "::", 1 }, { "gt", ">", 2 },
        { "ix", "[]", 2 }, { "lS", "<<=", 2 }, { "le", "<=", 2 }, { "li", "operator\"\" ", 1 }, { "ls", "<<", 2 },
        { "lt", "<", 2 }, { "mI", "-=", 2 }, { "mL", "*=", 2 }, { "mi", "-", 2 }, { "ml", "*", 2 },
        { "mm", "--", 1 }, { "na", "new[]", 3 }, { "ne", "!=", 2 }, { "ng", "-", 1 }, { "nt", "!", 1 },
        { "nw", "new", 3 }, { "nx", "noexcept", 1 }, { "oR", "|=", 2 }, { "oo", "||", 2 }, { "or", "|", 2 },
        { "pL", "+=", 2 }, { "pl", "+", 2 }, { "pm", "->*", 2 }, { "pp", "++", 1 }, { "ps", "+", 1 },
        { "pt", "->", 2 }, { "qu", "?", 3 }, { "rM", "%=", 2 }, { "rS", ">>=", 2 }, { "rc", "reinterpret_cast", 2 },
        { "rm", "%", 2 }, { "rs", ">>", 2 }, { "sP", "sizeof...", 1 }, { "sZ", "sizeof...", 1 },
        { "sc", "static_cast", 2 }, { "ss", "<=>", 2 }, { "st", "sizeof ", 1 }, { "sz", "sizeof ", 1 },
        { "tr", "throw", 0 }, { "tw", "throw ", 1 },
    };

    // The abbreviations of the standard library's names.
    struct StandardSubstitution
    {
        // The letter after 'S' in the mangled text, such as 'a' in "Sa".
        char code;
        const char* simple;
        const char* full;     // before a constructor or destructor
        const char* lastName; // the name a constructor or destructor then prints
    };

    // full is printed only when the abbreviation is a prefix directly followed by a constructor or
    // destructor (see verbose in substitution), and lastName is what that constructor or
    // destructor then prints. 't' has no lastName, so "St" leaves the previous lastName in place.
    constexpr StandardSubstitution standardSubstitutions[] {
        { 't', "std", "std", nullptr },
        { 'a', "std::allocator", "std::allocator", "allocator" },
        { 'b', "std::basic_string", "std::basic_string", "basic_string" },
        { 's', "std::string", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "basic_string" },
        { 'i', "std::istream", "std::basic_istream<char, std::char_traits<char> >", "basic_istream" },
        { 'o', "std::ostream", "std::basic_ostream<char, std::char_traits<char> >", "basic_ostream" },
        { 'd', "std::iostream", "std::basic_iostream<char, std::char_traits<char> >", "basic_iostream" },
    };
} // namespace

// A parameter reference keeps its printed length unless the first reading saw it printed in more
// than one encoding or inside template arguments, or logged too many references. In that case the
// length is widened with resolvingAnywhere. An index outside the known range counts as resolving
// locally.
Length MangledNameReckoner::referencedParameter (const Component& parameter)
{
    const auto& known = referenceScopes.anywhere;
    const auto& printed = parameter.length;
    if (! referenceScopes.allAnywhere && ! (parameter.parameter < known.size() && known[parameter.parameter]))
        return printed;
    return printed.resolvingAnywhere();
}

// referenceLog is the full history that candidates slice and replay. openReferences holds
// references not yet claimed by an enclosing function template. referencePrints pairs each
// reference with the encoding it was printed in, which referenceScopesOf compares.
void MangledNameReckoner::logReference (std::size_t parameter)
{
    referenceLog.push_back (parameter);
    openReferences.push_back (parameter);
    referencePrints.push_back ({ parameter, currentEncoding });
}

bool MangledNameReckoner::addSubstitution (const Component& part, ReferencesMark before)
{
    // There can be no more candidates than bytes of text, which keeps the table linear in the
    // input.
    if (substitutions.size() >= text.size())
        return false;
    substitutions.push_back (part);
    // Records whether references were opened since before was taken, and the span of referenceLog
    // from before.logged to its current end, which substitution() replays when this candidate is
    // reused.
    candidateScopes.push_back ({ currentEncoding, openReferences.size() > before.open, before.logged, referenceLog.size() });
    return true;
}

Result MangledNameReckoner::templateOf (const Component& left, const Component& arguments)
{
    ++templates;
    Component result = plain (left.length + arguments.length + 4, Kind::template_);
    // Constructors, destructors and conversion operators take no return type, so encoding() asks
    // bareFunctionType for one only for other template names.
    result.hasReturnType = ! left.isCtorDtorOrConversion;
    // pushesTemplate makes encoding() print the signature with these arguments in scope.
    result.pushesTemplate = true;
    result.pushedArguments = arguments.pushedArguments;
    return result;
}

Result MangledNameReckoner::withTemplateArguments (const Component& named)
{
    // With no template argument list following, the name is returned as it is.
    if (peek() != 'I')
        return named;
    auto arguments = templateArguments();
    if (! arguments)
        return {};
    return templateOf (named, *arguments);
}

Component MangledNameReckoner::qualified (const Component& scope, const Component& name)
{
    Component result = plain (scope.length + name.length + 2, Kind::other);
    // Only the innermost name's constructor, destructor or conversion flag survives qualification,
    // so encoding() reads no return type for A::~A.
    result.isCtorDtorOrConversion = name.isCtorDtorOrConversion;
    return result;
}

Result MangledNameReckoner::mangledName (bool topLevel)
{
    // At top level the name must start with "_Z"; a nested call may omit the underscore.
    if (! check ('_') && topLevel)
        return {};
    if (! check ('Z'))
        return {};
    auto result = encoding();
    if (topLevel)
    {
        // Each pass reads one clone suffix, a '.' followed by lowercase letters, digits or
        // underscores, appended after the encoding.
        while (result && peek() == '.' && (isLower (peekNext()) || peekNext() == '_' || isDigit (peekNext())))
            result = cloneSuffix (*result);
    }
    return result;
}

// Reads an optional '.' with a run of lowercase letters, digits or underscores, then any number of
// '.' with digit runs. at() returns '\0' past the end, so reads stay inside the text. For example
// ".part.0" advances 7 bytes.
Result MangledNameReckoner::cloneSuffix (const Component& encoded)
{
    const auto start = pos;
    auto end = pos;
    const auto at = [this] (std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    if (at (end) == '.' && (isLower (at (end + 1)) || isDigit (at (end + 1)) || at (end + 1) == '_'))
    {
        end += 2;
        while (isLower (at (end)) || isDigit (at (end)) || at (end) == '_')
            ++end;
    }
    while (at (end) == '.' && isDigit (at (end + 1)))
    {
        end += 2;
        while (isDigit (at (end)))
            ++end;
    }
    advance (end - start);
    return plain (encoded.length + (end - start) + 9);
}

Result MangledNameReckoner::encoding()
{
    // Fails once nesting passes the limit Nesting checks, instead of recursing further.
    const Nesting nesting (depth);
    if (nesting.tooDeep())
        return {};

    struct EncodingScope
    {
        // Gives this encoding a fresh number for the length of the call and restores the outer one
        // on every return path, so references logged inside are tied to it.
        EncodingScope (int& current, int& read) : encoding (current), outer (current) { encoding = ++read; }
        ~EncodingScope() { encoding = outer; }
        int& encoding;
        const int outer;
    } const scope (currentEncoding, encodingsRead);

    if (peek() == 'G' || peek() == 'T')
        return specialName();

    const auto referencesBefore = referencesMark();
    auto name = this->name (false);
    if (! name)
        return {};
    // Nothing after the name (end of text, or the 'E' closing a local name) means a data name with
    // no signature.
    if (peek() == '\0' || peek() == 'E')
        return name;
    // Marks where the name's own references end, so those from the signature can be told apart.
    const auto nameReferences = openReferences.size();

    auto type = bareFunctionType (name->hasReturnType);
    if (! type)
        return {};
    if (! name->pushesTemplate)
        return plain (name->length + type->length + 2);

    // The demangler prints a function template's name and signature
    // with its template in scope: their parameters print its
    // arguments. Those arguments are also printed where a parameter
    // stands for them, in another scope.
    referencesInTemplateArguments.insert (referencesInTemplateArguments.end(),
                                          openReferences.begin() + (std::ptrdiff_t) referencesBefore.open,
                                          openReferences.begin() + (std::ptrdiff_t) nameReferences);
    // The name's references now count as printed inside template arguments and leave the open
    // list; references opened before this encoding stay open for an enclosing one.
    openReferences.resize (referencesBefore.open);
    // upperBound uses the longest argument list pushed this way to bound unresolved parameters.
    longestPushedArgument = Length::longer (longestPushedArgument, name->pushedArguments);
    const auto arguments = name->pushedArguments;
    return plain (name->length.inSignatureOf (arguments) + type->length.inSignatureOf (arguments) + 2);
}

Result MangledNameReckoner::specialName()
{
    const auto special = [] (Result inner, std::uint64_t prefixText) -> Result
    {
        if (! inner)
            return {};
        return plain (inner->length + prefixText);
    };
    constexpr std::uint64_t specialText = 40; // "construction vtable for " "-in-", "typeinfo name for ", ...

    if (check ('T'))
    {
        switch (next())
        {
            case 'V': case 'T': case 'I': case 'S': case 'F': case 'J':
                return special (type(), specialText);
            case 'h':
                if (! callOffset ('h'))
                    return {};
                return special (encoding(), specialText);
            case 'v':
                if (! callOffset ('v'))
                    return {};
                return special (encoding(), specialText);
            case 'c':
                // "Tc" has two call offsets, each with its own letter, so callOffset reads the
                // letter from the text.
                if (! callOffset ('\0') || ! callOffset ('\0'))
                    return {};
                return special (encoding(), specialText);
            case 'C':
            {
                auto derived = type();
                if (! derived || number() < 0 || ! check ('_'))
                    return {};
                auto base = type();
                if (! base)
                    return {};
                return plain (derived->length + base->length + specialText);
            }
            case 'H': case 'W':
                return special (name (false), specialText);
            case 'A':
                return special (templateArgument(), specialText);
            default:
                return {};
        }
    }
    if (check ('G'))
    {
        switch (next())
        {
            case 'V':
                return special (name (false), specialText);
            case 'R':
            {
                auto named = name (false);
                // The sequence number is read but not checked; numberText is added for it.
                number();
                return special (named, specialText + numberText);
            }
            case 'A':
                return special (encoding(), specialText);
            case 'T':
                // The letter after "GT" is skipped before the encoding is read.
                next();
                return special (encoding(), specialText);
            default:
                return {}; // module initialisers and Java resources are not read
        }
    }
    return {};
}

// An 'h' offset is a number then '_', and a 'v' offset is two numbers separated by '_' and then
// '_'. Passing '\0' makes the letter come from the text.
bool MangledNameReckoner::callOffset (char c)
{
    if (c == '\0')
        c = next();
    if (c == 'h')
    {
        number();
    }
    else if (c == 'v')
    {
        number();
        if (! check ('_'))
            return false;
        number();
    }
    else
    {
        return false;
    }
    return check ('_');
}

// When substitutable, the finished name becomes a candidate unless it came straight from a
// substitution.
Result MangledNameReckoner::name (bool substitutable)
{
    const Nesting nesting (depth);
    if (nesting.tooDeep())
        return {};

    const auto referencesBefore = referencesMark();
    Result result;
    bool substituted = false;
    switch (peek())
    {
        case 'N':
            result = nestedName();
            break;
        case 'Z':
            result = localName();
            break;
        case 'U':
            result = unqualifiedName (nullptr);
            break;
        default:
        {
            Result scope;
            if (peek() == 'S')
            {
                if (peekNext() == 't')
                {
                    // "St" supplies a three-byte "std" scope to the unqualified name that follows.
                    advance (2);
                    scope = plain (3, Kind::name);
                }
                if (peek() == 'S')
                {
                    auto substitution = this->substitution (false);
                    // A substitution is the whole name here, so one after "St" is rejected.
                    if (! substitution || scope)
                        return {};
                    substituted = true;
                    result = substitution;
                }
            }
            if (! substituted)
                result = unqualifiedName (scope ? &*scope : nullptr);
            if (result && peek() == 'I')
            {
                // The template's name becomes a candidate before its arguments are read. Setting
                // substituted to false then lets the resulting template-id become one too.
                if (! substituted && ! addSubstitution (*result, referencesBefore))
                    return {};
                auto arguments = templateArguments();
                if (! arguments)
                    return {};
                result = templateOf (*result, *arguments);
                substituted = false;
            }
            break;
        }
    }
    if (! result)
        return {};
    if (substitutable && ! substituted && ! addSubstitution (*result, referencesBefore))
        return {};
    return result;
}

Result MangledNameReckoner::nestedName()
{
    if (! check ('N'))
        return {};
    auto qualifiers = cvQualifiers();
    if (! qualifiers)
        return {};
    std::uint64_t referenceQualifier = 0;
    if (peek() == 'R' || peek() == 'O')
    {
        referenceQualifier = 4; // " &&"
        advance (1);
    }
    auto prefix = this->prefix (true);
    if (! prefix || ! check ('E'))
        return {};
    // With no qualifiers, the prefix keeps its flags and length unchanged.
    if (qualifiers->length.fixed == 0 && referenceQualifier == 0)
        return prefix;
    // Qualifiers of a member function: they print after it, and what
    // the demangler asks of the name is asked of what they qualify.
    Component result = *prefix;
    result.length += qualifiers->length;
    result.length += referenceQualifier;
    result.kind = Kind::other;
    result.isCtorDtorOrConversion = false;
    result.op = nullptr;
    return result;
}

// Reads components left to right until 'E', each wrapping the one before. When substitutable, each
// component but the last becomes a candidate; the last is left to name().
Result MangledNameReckoner::prefix (bool substitutable)
{
    const auto referencesBefore = referencesMark();
    Result result;
    for (;;)
    {
        const char c = peek();
        if (c == 'D' && (peekNext() == 'T' || peekNext() == 't'))
        {
            // A decltype may only start a prefix.
            if (result)
                return {};
            result = type();
        }
        else if (c == 'I')
        {
            // Template arguments need a name before them.
            if (! result)
                return {};
            auto arguments = templateArguments();
            if (! arguments)
                return {};
            result = templateOf (*result, *arguments);
        }
        else if (c == 'T')
        {
            if (result)
                return {};
            result = templateParameter();
        }
        else if (c == 'M')
        {
            // 'M' is skipped without adding anything.
            advance (1);
            continue;
        }
        else
        {
            if (c == 'S')
            {
                auto substitution = this->substitution (true);
                // A substitution may only start a prefix; continue skips the candidate step,
                // because a reused candidate is not a new one.
                if (! substitution || result)
                    return {};
                result = substitution;
                continue;
            }
            result = unqualifiedName (result ? &*result : nullptr);
        }

        // The break comes before addSubstitution, so the component ending at 'E' is not added
        // here.
        if (! result || peek() == 'E')
            break;
        if (substitutable && ! addSubstitution (*result, referencesBefore))
            return {};
    }
    return result;
}

Result MangledNameReckoner::unqualifiedName (const Component* scope)
{
    const char c = peek();
    if (c == 'W' || c == 'F')
        return {}; // module names and member-like friends are not read

    Result result;
    if (isDigit (c))
    {
        result = sourceName();
    }
    else if (isLower (c))
    {
        const bool wasExpression = inExpression;
        // After "on", inExpression is cleared for the operator so that "cv" there reads as a
        // conversion operator; the outer value is restored afterwards.
        if (c == 'o' && peekNext() == 'n')
        {
            advance (2);
            inExpression = false;
        }
        result = operatorName();
        inExpression = wasExpression;
        // A literal operator "li" is followed by the source name of its suffix.
        if (result && result->kind == Kind::operator_ && std::strcmp (result->op->code, "li") == 0)
        {
            auto suffix = sourceName();
            if (! suffix)
                return {};
            result = plain (result->length + suffix->length + 8);
        }
    }
    else if (c == 'D' && peekNext() == 'C')
    {
        advance (2);
        Length names;
        do
        {
            // Every bound name must read, or the whole name fails.
            auto bound = sourceName();
            if (! bound)
                return {};
            names += bound->length + 2;
        } while (peek() != 'E');
        advance (1);
        result = plain (names + 2);
    }
    else if (c == 'C' || c == 'D')
    {
        result = ctorDtorName();
    }
    else if (c == 'L')
    {
        // A local source name ('L') may be followed by a discriminator.
        advance (1);
        result = sourceName();
        if (! result || ! discriminator())
            return {};
    }
    else if (c == 'U')
    {
        if (peekNext() == 'l')
            result = lambda();
        else if (peekNext() == 't')
            result = unnamedType();
        else
            return {};
    }
    else
    {
        return {};
    }

    if (! result)
        return {};
    if (peek() == 'B')
    {
        result = abiTags (*result);
        if (! result)
            return {};
    }
    if (scope != nullptr)
        return qualified (*scope, *result);
    return result;
}

Result MangledNameReckoner::abiTags (Component tagged)
{
    // Each tag is read with sourceName, which overwrites lastName; restoring it lets a following
    // constructor print the tagged name rather than the tag.
    const auto heldLastName = lastName;
    while (peek() == 'B')
    {
        advance (1);
        auto tag = sourceName();
        if (! tag)
            return {};
        tagged = plain (tagged.length + tag->length + 6); // "[abi:" "]"
    }
    lastName = heldLastName;
    return tagged;
}

Result MangledNameReckoner::sourceName()
{
    const int length = number();
    // Rejects a length of zero or one running past the text, which also keeps substr inside the
    // text.
    if (length <= 0 || (std::size_t) length > text.size() - pos)
        return {};
    const auto identifier = text.substr (pos, (std::size_t) length);
    advance ((std::size_t) length);
    std::uint64_t printed = (std::uint64_t) length;
    // "_GLOBAL__N..." prints as "(anonymous namespace)".
    if (identifier.size() >= 10 && identifier.substr (0, 8) == "_GLOBAL_"
        && (identifier[8] == '.' || identifier[8] == '_' || identifier[8] == '$') && identifier[9] == 'N')
        printed = std::max<std::uint64_t> (printed, 21);
    // Every source name becomes lastName, which a later constructor or destructor prints.
    lastName = plain (printed, Kind::name);
    return lastName;
}

Result MangledNameReckoner::operatorName()
{
    const char c1 = next();
    const char c2 = next();
    // 'v' followed by a digit is a vendor operator, and the digit is its operand count.
    if (c1 == 'v' && isDigit (c2))
    {
        auto named = sourceName();
        if (! named)
            return {};
        Component result = plain (named->length + 9, Kind::extendedOperator);
        result.extendedArguments = c2 - '0';
        return result;
    }
    if (c1 == 'c' && c2 == 'v')
    {
        const bool wasConversion = inConversion;
        // A "cv" read outside an expression is a conversion operator; inside one it is a cast.
        // conversionTypes counts the conversion types being read while type() reads this one.
        inConversion = ! inExpression;
        const bool conversion = inConversion;
        if (conversion)
            ++conversionTypes;
        auto converted = type();
        if (conversion)
            --conversionTypes;
        inConversion = wasConversion;
        if (! converted)
            return {};
        // hasConversion makes upperBound let a parameter stand for the longest argument of any
        // template.
        if (conversion)
            hasConversion = true;
        Component result = plain (converted->length + 9, conversion ? Kind::conversion : Kind::cast);
        result.isCtorDtorOrConversion = conversion;
        return result;
    }
    // Linear search over the table; a code that is not listed fails the reading.
    for (const auto& entry : operators)
    {
        if (entry.code[0] == c1 && entry.code[1] == c2)
        {
            Component result = plain (9 + std::strlen (entry.name), Kind::operator_);
            result.op = &entry;
            return result;
        }
    }
    return {};
}

Result MangledNameReckoner::ctorDtorName()
{
    // The constructor prints the last source name read.
    if (! lastName)
        return {};
    const auto named = lastName->length;
    if (peek() == 'C')
    {
        bool inheriting = false;
        // "CI" marks an inheriting constructor, whose base type follows the digit. advance(1)
        // moves onto 'I', and advance(2) then skips 'I' and the digit.
        if (peekNext() == 'I')
        {
            inheriting = true;
            advance (1);
        }
        // Only constructor kinds 1 to 5 are read.
        if (peekNext() < '1' || peekNext() > '5')
            return {};
        advance (2);
        // The demangler reads the base's type and drops it, even when
        // it does not read: such names are not vouched for.
        if (inheriting && ! type())
            return {};
        Component result = plain (named, Kind::ctorDtor);
        result.isCtorDtorOrConversion = true;
        return result;
    }
    if (peek() == 'D')
    {
        const char kind = peekNext();
        if (kind != '0' && kind != '1' && kind != '2' && kind != '4' && kind != '5')
            return {};
        advance (2);
        // A destructor prints one byte more than the class name.
        Component result = plain (named + 1, Kind::ctorDtor);
        result.isCtorDtorOrConversion = true;
        return result;
    }
    return {};
}

Result MangledNameReckoner::substitution (bool asPrefix)
{
    if (! check ('S'))
        return {};
    char c = next();
    // The seq-id is base 36 over digits and uppercase letters. "S_" is candidate 0 and "Sn_" is n
    // + 1; for example "SA_" is 10 + 1 = 11.
    if (c == '_' || isDigit (c) || isUpper (c))
    {
        std::uint32_t id = 0;
        if (c != '_')
        {
            do
            {
                std::uint32_t newId = 0;
                if (isDigit (c))
                    newId = id * 36 + (std::uint32_t) (c - '0');
                else if (isUpper (c))
                    newId = id * 36 + (std::uint32_t) (c - 'A' + 10);
                else
                    return {};
                if (newId < id)
                    return {};
                id = newId;
                c = next();
            } while (c != '_');
            ++id;
        }
        // Only candidates already recorded can be referred to.
        if (id >= substitutions.size())
            return {};
        // Printed here, its references to parameters are printed here.
        const auto candidate = candidateScopes[id];
        // Reusing a candidate replays the references it logged, so they count as printed again in
        // the current encoding. Past maxLoggedReferences nothing more is logged, and
        // tooManyReferences makes referenceScopesOf set allAnywhere.
        if (candidate.holdsReferences)
        {
            if (referenceLog.size() + (candidate.loggedTo - candidate.loggedFrom) > maxLoggedReferences)
                tooManyReferences = true;
            else
                for (auto i = candidate.loggedFrom; i < candidate.loggedTo; ++i)
                    logReference (referenceLog[i]);
        }
        return substitutions[id];
    }

    // The full form is used only as a prefix followed directly by a constructor or destructor; for
    // example "Ss" followed by "C1" counts the whole basic_string template.
    const bool verbose = asPrefix && (peek() == 'C' || peek() == 'D');
    for (const auto& entry : standardSubstitutions)
    {
        if (entry.code != c)
            continue;
        if (entry.lastName != nullptr)
            lastName = plain (std::strlen (entry.lastName), Kind::name);
        Component result = plain (std::strlen (verbose ? entry.full : entry.simple), Kind::name);
        // A standard abbreviation becomes a candidate only when ABI tags follow it.
        if (peek() == 'B')
        {
            auto tagged = abiTags (result);
            if (! tagged || ! addSubstitution (*tagged, referencesMark()))
                return {};
            return tagged;
        }
        return result;
    }
    return {};
}

Result MangledNameReckoner::localName()
{
    if (! check ('Z'))
        return {};
    // The enclosing function's encoding is read under its own encoding number and must end at 'E'.
    auto function = encoding();
    if (! function || ! check ('E'))
        return {};

    Component named;
    if (peek() == 's')
    {
        advance (1);
        if (! discriminator())
            return {};
        named = plain (14); // "string literal"
    }
    else
    {
        int defaultArgument = -1;
        if (peek() == 'd')
        {
            advance (1);
            defaultArgument = compactNumber();
            if (defaultArgument < 0)
                return {};
        }
        // The entity's flags pass through, so a local function template still has its signature
        // printed with its arguments in scope.
        auto entity = name (false);
        if (! entity)
            return {};
        // Lambdas and unnamed types carry their own number, so only other entities read a
        // discriminator.
        if (entity->kind != Kind::lambda && entity->kind != Kind::unnamedType && ! discriminator())
            return {};
        named = *entity;
        if (defaultArgument >= 0)
        {
            // "{default arg#N}::"; the demangler asks nothing of it.
            named.length += 13 + numberText + 3;
            named.hasReturnType = false;
            named.isCtorDtorOrConversion = false;
            named.kind = Kind::other;
        }
    }

    Component result = plain (function->length + named.length + 2);
    result.hasReturnType = named.hasReturnType;
    result.isCtorDtorOrConversion = named.isCtorDtorOrConversion;
    result.pushesTemplate = named.pushesTemplate;
    result.pushedArguments = named.pushedArguments;
    return result;
}

bool MangledNameReckoner::discriminator()
{
    // A missing discriminator is accepted.
    if (peek() != '_')
        return true;
    advance (1);
    bool twoUnderscores = false;
    if (peek() == '_')
    {
        twoUnderscores = true;
        advance (1);
    }
    const int value = number();
    if (value < 0)
        return false;
    // After "__", a value of 10 or more must end with '_'; after a single '_', the number stands
    // as read.
    if (twoUnderscores && value >= 10)
        return check ('_');
    return true;
}

Result MangledNameReckoner::lambda()
{
    if (! check ('U') || ! check ('l'))
        return {};
    if (peek() == 'T' && (peekNext() == 'y' || peekNext() == 'n' || peekNext() == 't' || peekNext() == 'p'))
        return {}; // lambdas with template heads are not read
    auto parameters = parameterList();
    if (! parameters || ! check ('E'))
        return {};
    // The lambda's number must read.
    if (compactNumber() < 0)
        return {};
    return plain (parameters->length.inLambda() + 10 + numberText + 1, Kind::lambda); // "{lambda(" ")#" "}"
}

Result MangledNameReckoner::unnamedType()
{
    if (! check ('U') || ! check ('t'))
        return {};
    if (compactNumber() < 0)
        return {};
    Component result = plain (14 + numberText + 1, Kind::unnamedType); // "{unnamed type#" "}"
    // An unnamed type becomes a candidate inside its own production, before any caller adds more.
    if (! addSubstitution (result, referencesMark()))
        return {};
    return result;
}

} // namespace Vorq::DemangledLength
