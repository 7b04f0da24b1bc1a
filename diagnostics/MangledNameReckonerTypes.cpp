/*
 * Reckons how long types and template arguments print. type dispatches on the leading character to
 * qualifiers, builtin letters, vendor types, function, array, vector and member pointer types,
 * template parameters, pointer, reference and complex wrappers, vendor qualifiers and the 'D'
 * codes; anything else is read as a name. A substitutable type is added as a candidate only once
 * it is complete, using the reference mark taken on entry, so the candidate records which
 * references to parameters it holds. Template arguments feed longestArgument, longestPack and each
 * list's pushedArguments.
 */
#include "diagnostics/MangledNameReckoner.h"

#include <array>

namespace Vorq::DemangledLength
{
namespace
{
    // Builtin types by letter; 0 where the letter is no builtin type.
    constexpr std::array<std::uint8_t, 26> builtinLengths {
        11 /* signed char */, 4 /* bool */, 4 /* char */, 6 /* double */, 11 /* long double */, 5 /* float */,
        10 /* __float128 */, 13 /* unsigned char */, 3 /* int */, 12 /* unsigned int */, 0, 4 /* long */,
        13 /* unsigned long */, 8 /* __int128 */, 17 /* unsigned __int128 */, 0, 0, 0, 5 /* short */,
        14 /* unsigned short */, 0, 4 /* void */, 7 /* wchar_t */, 9 /* long long */,
        18 /* unsigned long long */, 3 /* ... */
    };
} // namespace

// Reads qualifiers in any order and number until another letter comes, each adding a fixed length:
// "rVK" gives 10 + 10 + 7 = 27, and no qualifier gives 0. A conditional noexcept's expression and
// a throw list's types count twice.
Result MangledNameReckoner::cvQualifiers()
{
    Length printed;
    for (;;)
    {
        const char c = peek();
        if (c == 'r' || c == 'V')
        {
            advance (1);
            printed += 10; // " restrict", " volatile", and a space before it
        }
        else if (c == 'K')
        {
            advance (1);
            printed += 7; // " const"
        }
        else if (c == 'D' && (peekNext() == 'x' || peekNext() == 'o' || peekNext() == 'O' || peekNext() == 'w'))
        {
            advance (1);
            // Consumes the letter after 'D' that the test above admitted.
            const char kind = next();
            if (kind == 'x')
            {
                printed += 18; // " transaction_safe"
            }
            else if (kind == 'o')
            {
                printed += 10; // " noexcept"
            }
            else if (kind == 'O')
            {
                auto condition = expression();
                if (! condition || ! check ('E'))
                    return {};
                // Printed as pending modifiers are, like a member pointer's class.
                printed += condition->length.timesCount (2) + 12; // " noexcept(" ")"
            }
            else
            {
                auto thrown = parameterList();
                if (! thrown || ! check ('E'))
                    return {};
                printed += thrown->length.timesCount (2) + 9; // " throw(" ")"
            }
        }
        else
        {
            break;
        }
    }
    return plain (printed);
}

Result MangledNameReckoner::type()
{
    const Nesting nesting (depth);
    if (nesting.tooDeep())
        return {};
    // Taken before anything is read, so each candidate added below knows which references to
    // parameters were read inside it.
    const auto referencesBefore = referencesMark();

    if (startsQualifier (peek(), peekNext()))
    {
        auto qualifiers = cvQualifiers();
        if (! qualifiers)
            return {};
        // A function type after its qualifiers is read directly, so this call adds only the
        // qualified whole as a candidate, after any candidates the inner reading adds.
        auto inner = peek() == 'F' ? functionType() : type();
        if (! inner)
            return {};
        Component result = plain (inner->length + qualifiers->length);
        if (! addSubstitution (result, referencesBefore))
            return {};
        return result;
    }

    bool substitutable = true;
    Result result;
    const char c = peek();
    switch (c)
    {
        case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': case 'h': case 'i':
        case 'j': case 'l': case 'm': case 'n': case 'o': case 's': case 't': case 'v': case 'w':
        case 'x': case 'y': case 'z':
            // The letter indexes the table; builtins are never candidates.
            result = plain (builtinLengths[(std::size_t) (c - 'a')], Kind::builtin);
            substitutable = false;
            advance (1);
            break;

        case 'u':
        {
            advance (1);
            auto vendor = sourceName();
            if (! vendor)
                return {};
            result = plain (vendor->length);
            break;
        }

        case 'F':
            result = functionType();
            break;

        case 'A':
            result = arrayType();
            break;

        case 'M':
            result = pointerToMemberType();
            break;

        // A template parameter followed by 'I' is a template template parameter: the parameter
        // itself becomes a candidate before its arguments are read, and the template formed with
        // them becomes another at the end.
        case 'T':
            result = templateParameter();
            if (result && peek() == 'I')
            {
                if (! inConversion)
                {
                    if (! addSubstitution (*result, referencesBefore))
                        return {};
                    auto arguments = templateArguments();
                    if (! arguments)
                        return {};
                    result = templateOf (*result, *arguments);
                }
                else
                {
                    // In a conversion operator's type the demangler
                    // reads the arguments ahead: they are a template
                    // template parameter's only when more follow;
                    // else they are read again as the operator's.
                    const auto readingBefore = pos;
                    const auto candidatesBefore = substitutions.size();
                    const auto referencesAhead = referencesMark();
                    auto arguments = templateArguments();
                    if (peek() == 'I')
                    {
                        if (! arguments || ! addSubstitution (*result, referencesBefore))
                            return {};
                        result = templateOf (*result, *arguments);
                    }
                    else
                    {
                        // With no second 'I', the position, candidates, candidate scopes and open
                        // references go back to before the look-ahead, and a failed look-ahead is
                        // no error; the parameter alone remains the result.
                        pos = readingBefore;
                        substitutions.resize (candidatesBefore);
                        candidateScopes.resize (candidatesBefore);
                        openReferences.resize (referencesAhead.open);
                    }
                }
            }
            break;

        case 'O': case 'P': case 'R': case 'C': case 'G':
        {
            advance (1);
            auto inner = type();
            if (! inner)
                return {};
            auto printed = inner->length;
            // An rvalue or lvalue reference to a template parameter is counted, logged for the
            // reference scopes, and prints what the parameter stands for under a reference.
            if ((c == 'R' || c == 'O') && inner->kind == Kind::templateParameter)
            {
                ++referencesToParameters;
                logReference (inner->parameter);
                printed = referencedParameter (*inner);
            }
            // "&&", "*", "&", " _Complex", " _Imaginary"
            result = plain (printed + (c == 'C' ? 9 : c == 'G' ? 11 : 2));
            break;
        }

        case 'U':
        {
            advance (1);
            auto qualifier = sourceName();
            if (! qualifier)
                return {};
            qualifier = withTemplateArguments (*qualifier);
            if (! qualifier)
                return {};
            auto inner = type();
            if (! inner)
                return {};
            // The qualifier's name and arguments, a space, then the type.
            result = plain (inner->length + qualifier->length + 1);
            break;
        }

        case 'D':
        {
            // Of the 'D' codes only decltype, pack expansions and vectors become candidates.
            substitutable = false;
            advance (1);
            switch (next())
            {
                case 'T': case 't':
                {
                    auto declared = expression();
                    if (! declared || next() != 'E')
                        return {};
                    result = plain (declared->length + 11); // "decltype (" ")"
                    substitutable = true;
                    break;
                }
                case 'p':
                {
                    auto pattern = type();
                    if (! pattern)
                        return {};
                    result = packExpansion (*pattern);
                    substitutable = true;
                    break;
                }
                case 'a': result = plain (4); break;         // auto
                case 'c': result = plain (14); break;        // decltype(auto)
                case 'f': case 'd': case 'e': result = plain (10, Kind::builtin); break; // decimal32..128
                case 'h': result = plain (4, Kind::builtin); break;         // half
                case 'u': case 's': case 'i': result = plain (8, Kind::builtin); break; // char8_t..char32_t
                case 'F':
                {
                    // The width is checked only to be 16 before 'b'; any other width prints within
                    // the same 18-character bound.
                    const int bits = number();
                    if (peek() == 'b')
                    {
                        if (bits != 16)
                            return {};
                        advance (1);
                        result = plain (15, Kind::builtin); // std::bfloat16_t
                        break;
                    }
                    if (peek() != 'x' && peek() != '_')
                        return {};
                    advance (1);
                    result = plain (6 + numberText + 1, Kind::builtin); // _Float<bits>[x]
                    break;
                }
                case 'v':
                    result = vectorType();
                    substitutable = true;
                    break;
                case 'n':
                    result = plain (17, Kind::nullPointerType); // decltype(nullptr)
                    break;
                default:
                    return {};
            }
            break;
        }

        default:
            // Anything else is read as a name and returned without the candidate step below.
            return name (true);
    }

    if (! result)
        return {};
    // Added after the whole type is read, so candidates inside it come first.
    if (substitutable && ! addSubstitution (*result, referencesBefore))
        return {};
    return result;
}

// With three elements and a pattern of 10: (10 + 5) × 4 + 3 = 63; with no pack known, packElements
// 0 is taken as 1, giving (10 + 5) × 2 + 3 = 33.
Result MangledNameReckoner::packExpansion (const Component& pattern)
{
    // Once per element of the pack it expands, ", " between; or the
    // pattern in parentheses and "..." when no pack is found.
    return plain ((pattern.length + 5).timesCount (std::max<std::uint64_t> (packElements, 1) + 1) + 3);
}

Result MangledNameReckoner::functionType()
{
    const Nesting nesting (depth);
    if (nesting.tooDeep() || ! check ('F'))
        return {};
    // An optional 'Y' before the signature adds nothing to the bound.
    if (peek() == 'Y')
        advance (1);
    auto result = bareFunctionType (true);
    if (! result)
        return {};
    // A ref-qualifier 'R' or 'O' before the closing 'E' is consumed here, which is why
    // parameterList stops before it.
    if (peek() == 'R' || peek() == 'O')
    {
        advance (1);
        result->length += 4; // " &&"
    }
    if (! check ('E'))
        return {};
    return result;
}

// Reads types up to the end, 'E', '.', or a ref-qualifier closing a function type, each with 2 for
// a separator; a list of no types fails, so a function without parameters still needs its 'v'.
Result MangledNameReckoner::parameterList()
{
    Length printed;
    bool any = false;
    for (;;)
    {
        const char c = peek();
        if (c == '\0' || c == 'E' || c == '.')
            break;
        if ((c == 'R' || c == 'O') && peekNext() == 'E')
            break;
        auto parameter = type();
        if (! parameter)
            return {};
        printed += parameter->length + 2; // ", "
        any = true;
    }
    if (! any)
        return {};
    return plain (printed);
}

Result MangledNameReckoner::bareFunctionType (bool hasReturnType)
{
    // A leading 'J' makes the return type present whatever the caller asked.
    if (peek() == 'J')
    {
        advance (1);
        hasReturnType = true;
    }
    Length returned;
    if (hasReturnType)
    {
        auto returnType = type();
        if (! returnType)
            return {};
        returned = returnType->length;
    }
    auto parameters = parameterList();
    if (! parameters)
        return {};
    // The return type's space, "(" ")" of the parameters and " (" ")"
    // around what points at a function.
    return plain (returned + parameters->length + 8, Kind::functionType);
}

// The dimension is nothing for '_', one character per digit, or an expression's length: "A10_i"
// gives 2 + 3 + 8 = 13.
Result MangledNameReckoner::arrayType()
{
    if (! check ('A'))
        return {};
    Length dimension;
    if (peek() == '_')
    {
    }
    else if (isDigit (peek()))
    {
        while (isDigit (peek()))
        {
            advance (1);
            dimension += 1;
        }
    }
    else
    {
        auto expressed = expression();
        if (! expressed)
            return {};
        dimension = expressed->length;
    }
    if (! check ('_'))
        return {};
    auto element = type();
    if (! element)
        return {};
    return plain (element->length + dimension + 8); // " (" ")" " [" "]"
}

Result MangledNameReckoner::vectorType()
{
    Length dimension;
    if (peek() == '_')
    {
        advance (1);
        auto expressed = expression();
        if (! expressed)
            return {};
        dimension = expressed->length;
    }
    else
    {
        // The number's value is unused: any count prints within numberText characters.
        number();
        dimension = Length { numberText, 0, 0 };
    }
    if (! check ('_'))
        return {};
    auto element = type();
    if (! element)
        return {};
    // Printed as pending modifiers are, like a member pointer's class.
    return plain (element->length + dimension.timesCount (2) + 11); // " __vector(" ")"
}

// An owner of 5 and a member of 8 give 5 × 2 + 8 + 4 = 22.
Result MangledNameReckoner::pointerToMemberType()
{
    if (! check ('M'))
        return {};
    auto owner = type();
    if (! owner)
        return {};
    auto member = type();
    if (! member)
        return {};
    // The demangler prints the class while this pointer is still a
    // pending modifier: a class that prints pending modifiers (a
    // function type) prints it, and so itself, a second time.
    return plain (owner->length.timesCount (2) + member->length + 4); // " " "::*"
}

Result MangledNameReckoner::templateParameter()
{
    if (! check ('T'))
        return {};
    // The mangled index is only checked; parameters are told apart by reading order instead.
    if (compactNumber() < 0)
        return {};
    ++templateParameters;
    // In a conversion operator's type a parameter resolves in
    // whichever template is being printed around it.
    const bool global = conversionTypes > 0;
    // The third parameter read gets id 2 and bit 4 in parameterSet; from id 64 on, only
    // manyParameters records it. Its fixed length is 0: one unit of local or global stands for the
    // argument it will print.
    const auto id = (std::size_t) templateParameters - 1;
    Component parameter = plain (Length { 0, global ? 0u : 1u, global ? 1u : 0u, id < 64 ? std::uint64_t { 1 } << id : 0, id >= 64 },
                            Kind::templateParameter);
    parameter.parameter = id;
    return parameter;
}

Result MangledNameReckoner::templateArguments()
{
    // 'J' opens a pack written as an argument list and 'I' an ordinary list; both are read the
    // same way.
    if (peek() != 'I' && peek() != 'J')
        return {};
    advance (1);
    return templateArgumentList();
}

Result MangledNameReckoner::templateArgumentList()
{
    // lastName is put back once a list is read, so names read inside the arguments do not replace
    // the one before them.
    const auto heldLastName = lastName;
    Component list = plain (0);
    if (peek() == 'E')
    {
        advance (1);
        return list;
    }
    for (;;)
    {
        auto argument = templateArgument();
        if (! argument)
            return {};
        // longestArgument spans the whole reading, while pushedArguments covers only this list and
        // keeps its longest single argument rather than the sum.
        longestArgument = Length::longer (longestArgument, argument->length);
        list.pushedArguments = Length::longer (list.pushedArguments, argument->length);
        list.length += argument->length + 2; // ", "
        ++list.elements;
        if (peek() == 'E')
        {
            advance (1);
            break;
        }
    }
    lastName = heldLastName;
    return list;
}

Result MangledNameReckoner::templateArgument()
{
    const Nesting nesting (depth);
    if (nesting.tooDeep())
        return {};
    // 'X' wraps an expression up to 'E', 'L' is a literal, 'I' or 'J' a nested pack whose element
    // count can raise longestPack, and anything else is a type.
    switch (peek())
    {
        case 'X':
        {
            advance (1);
            auto expressed = expression();
            if (! expressed || ! check ('E'))
                return {};
            return expressed;
        }
        case 'L':
            return expressionPrimary();
        case 'I':
        case 'J':
        {
            auto pack = templateArguments();
            if (pack)
                longestPack = std::max (longestPack, pack->elements);
            return pack;
        }
        default:
            return type();
    }
}

} // namespace Vorq::DemangledLength
