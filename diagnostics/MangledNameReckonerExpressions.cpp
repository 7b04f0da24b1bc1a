/*
 * Reckons how long an expression in a mangled name prints, as an upper bound. expression marks the
 * reading as inside an expression and passes it to expressionInner. That function dispatches on
 * the leading code to literals, template parameters, unresolved names, pack expansions, function
 * parameters, braced lists, vendor expressions, or an operator with its operands. Each branch
 * returns a plain Component whose length adds up its operands plus a fixed allowance for the
 * operator's surrounding text. Malformed input gives an empty Result, which every caller passes
 * on, and nesting is bounded through the shared depth counter.
 */
#include "diagnostics/MangledNameReckoner.h"

#include <cstring>

namespace Vorq::DemangledLength
{
namespace
{
    // What an operator adds around its operands in an expression: its name
    // (twice in a fold), parentheses, casts' angle brackets, " : ", "new ".
    constexpr std::uint64_t expressionText = 48;
} // namespace

// Restores the previous inExpression rather than clearing it, so an expression nested in another
// leaves the outer flag set on return, whether or not the reading succeeded.
Result MangledNameReckoner::expression()
{
    const bool wasExpression = inExpression;
    inExpression = true;
    auto result = expressionInner();
    inExpression = wasExpression;
    return result;
}

// Each item counts 2 for its separator: items of 3 and 5 give 3 + 2 + 5 + 2 = 12. A terminator
// read at once gives an empty length; otherwise the loop ends only at the terminator or at a
// failing item.
Result MangledNameReckoner::expressionList (char terminator)
{
    Length printed;
    if (peek() == terminator)
    {
        advance (1);
        return plain (printed);
    }
    for (;;)
    {
        auto item = expression();
        if (! item)
            return {};
        printed += item->length + 2;
        if (peek() == terminator)
        {
            advance (1);
            break;
        }
    }
    return plain (printed);
}

Result MangledNameReckoner::unresolvedName()
{
    advance (2);
    const char c = peek();
    Result scope;
    // While nameState is nonzero, a digit, lowercase letter, 'C', 'U' or 'L' starts a prefix read
    // without adding candidates, and nameState becomes -1; any other letter starts a type as the
    // scope.
    if (nameState != 0 && (isDigit (c) || isLower (c) || c == 'C' || c == 'U' || c == 'L'))
    {
        nameState = -1;
        scope = prefix (false);
        // The 'E' closing such a prefix is optional.
        if (peek() == 'E')
            advance (1);
    }
    else
    {
        scope = type();
    }
    if (! scope)
        return {};
    auto named = unqualifiedName (&*scope);
    if (! named)
        return {};
    return withTemplateArguments (*named);
}

Result MangledNameReckoner::expressionInner()
{
    // Each level is counted on the shared depth; past maxNesting the reading fails instead of
    // recursing further.
    const Nesting nesting (depth);
    if (nesting.tooDeep())
        return {};

    const char c = peek();
    if (c == 'L')
        return expressionPrimary();
    if (c == 'T')
        return templateParameter();
    if (c == 's' && peekNext() == 'r')
        return unresolvedName();
    if (c == 's' && peekNext() == 'p')
    {
        advance (2);
        auto pattern = expressionInner();
        if (! pattern)
            return {};
        return packExpansion (*pattern);
    }
    // A function parameter: "fpT" needs no index, others a compact number, which only has to be
    // valid since the printed bound is the same for every index.
    if (c == 'f' && peekNext() == 'p')
    {
        advance (2);
        if (peek() == 'T')
        {
            advance (1);
        }
        else
        {
            const int index = compactNumber();
            if (index == INT32_MAX || index == -1)
                return {};
        }
        // That bound is 6 + 11 + 1 = 18 characters.
        return plain (6 + numberText + 1); // "{parm#" "}"
    }
    // A bare name, with "on" skipped before an operator's name, then any template arguments.
    if (isDigit (c) || (c == 'o' && peekNext() == 'n'))
    {
        if (c == 'o')
            advance (2);
        auto named = unqualifiedName (nullptr);
        if (! named)
            return {};
        return withTemplateArguments (*named);
    }
    // A braced list, with "tl" giving its type first; at least two characters must be left before
    // the list is read, and its braces add 2.
    if ((c == 'i' || c == 't') && peekNext() == 'l')
    {
        advance (2);
        Length typed;
        if (c == 't')
        {
            auto listType = type();
            if (! listType)
                return {};
            typed = listType->length;
        }
        if (peek() == '\0' || peekNext() == '\0')
            return {};
        auto items = expressionList ('E');
        if (! items)
            return {};
        return plain (typed + items->length + 2);
    }
    if (c == 'u')
    {
        advance (1);
        auto vendor = sourceName();
        if (! vendor)
            return {};
        auto arguments = templateArgumentList();
        if (! arguments)
            return {};
        return plain (vendor->length + arguments->length + 2);
    }

    auto op = operatorName();
    if (! op)
        return {};
    // Only ordinary operators have a code, so the string tests below are false for casts and
    // extended operators.
    const char* code = op->kind == Kind::operator_ ? op->op->code : nullptr;
    const auto is = [code] (const char* other) { return code != nullptr && std::strcmp (code, other) == 0; };
    const Length around = op->length + expressionText;
    if (is ("st"))
    {
        auto operand = type();
        if (! operand)
            return {};
        return plain (around + operand->length);
    }

    // The operand count comes from the operator table, the extended operator's own count, or 1 for
    // a cast; any other kind of name cannot head an expression.
    int arguments = 0;
    if (op->kind == Kind::operator_)
        arguments = op->op->arguments;
    else if (op->kind == Kind::extendedOperator)
        arguments = op->extendedArguments;
    else if (op->kind == Kind::cast)
        arguments = 1;
    else
        return {};

    switch (arguments)
    {
        case 0:
            return plain (around);

        case 1:
        {
            if (code != nullptr && (code[0] == 'p' || code[0] == 'm') && code[1] == code[0])
                check ('_');
            Result operand;
            // A cast followed by '_' takes a list of expressions up to 'E', "sP" a template
            // argument list, and any other one-operand operator one expression.
            if (op->kind == Kind::cast && check ('_'))
                operand = expressionList ('E');
            else if (is ("sP"))
                operand = templateArgumentList();
            else
                operand = expressionInner();
            if (! operand)
                return {};
            return plain (around + operand->length);
        }

        case 2:
        {
            if (code == nullptr)
                return {};
            Result left;
            // Named casts take a type first, fold operators an operator name, a designator an
            // unqualified name, and the rest an expression.
            if (code[1] == 'c' && (code[0] == 's' || code[0] == 'd' || code[0] == 'c' || code[0] == 'r'))
                left = type();
            else if (code[0] == 'f')
                left = operatorName();
            else if (is ("di"))
                left = unqualifiedName (nullptr);
            else
                left = expressionInner();
            if (! left)
                return {};

            Result right;
            if (is ("cl"))
            {
                right = expressionList ('E');
            }
            else if (is ("dt") || is ("pt"))
            {
                // After member access the right side is an expression only when "gs" or "sr"
                // starts it; else it is a name with optional template arguments.
                if ((peek() == 'g' && peekNext() == 's') || (peek() == 's' && peekNext() == 'r'))
                {
                    right = expressionInner();
                }
                else
                {
                    right = unqualifiedName (nullptr);
                    if (right)
                        right = withTemplateArguments (*right);
                }
            }
            else
            {
                right = expressionInner();
            }
            if (! right)
                return {};
            return plain (around + left->length + right->length);
        }

        case 3:
        {
            if (code == nullptr)
                return {};
            Length operands;
            if (is ("qu") || is ("dX"))
            {
                for (int i = 0; i < 3; ++i)
                {
                    auto operand = expressionInner();
                    if (! operand)
                        return {};
                    operands += operand->length;
                }
            }
            else if (code[0] == 'f')
            {
                auto folded = operatorName();
                if (! folded)
                    return {};
                operands += folded->length;
                for (int i = 0; i < 2; ++i)
                {
                    auto operand = expressionInner();
                    if (! operand)
                        return {};
                    operands += operand->length;
                }
            }
            else if (code[0] == 'n')
            {
                // Only "nw" and "na" are read: placement expressions up to '_', the type, then
                // 'E', a "pi" list up to 'E', or an "il" list left in place for expressionInner to
                // read whole.
                if (code[1] != 'w' && code[1] != 'a')
                    return {};
                auto placement = expressionList ('_');
                if (! placement)
                    return {};
                auto created = type();
                if (! created)
                    return {};
                operands += placement->length + created->length;
                if (peek() == 'E')
                {
                    advance (1);
                }
                else if (peek() == 'p' && peekNext() == 'i')
                {
                    advance (2);
                    auto initialiser = expressionList ('E');
                    if (! initialiser)
                        return {};
                    operands += initialiser->length;
                }
                else if (peek() == 'i' && peekNext() == 'l')
                {
                    auto initialiser = expressionInner();
                    if (! initialiser)
                        return {};
                    operands += initialiser->length;
                }
                else
                {
                    return {};
                }
            }
            else
            {
                return {};
            }
            return plain (around + operands);
        }

        default:
            return {};
    }
}

// A literal: an encoding after 'L' when '_' or 'Z' follows, else a type and its value up to the
// closing 'E'. A null pointer literal with no value is returned as its type's component.
Result MangledNameReckoner::expressionPrimary()
{
    if (! check ('L'))
        return {};
    Result result;
    if (peek() == '_' || peek() == 'Z')
    {
        result = mangledName (false);
    }
    else
    {
        auto literalType = type();
        if (! literalType)
            return {};
        if (literalType->kind == Kind::nullPointerType && peek() == 'E')
        {
            advance (1);
            return literalType;
        }
        if (peek() == 'n')
            advance (1);
        std::uint64_t digits = 0;
        // Every character up to 'E' counts as one printed character, whatever the literal's form;
        // reaching the end of the text fails. For "Li42E", int's 3 plus 2 characters plus 6 gives
        // 11.
        while (peek() != 'E')
        {
            if (peek() == '\0')
                return {};
            advance (1);
            ++digits;
        }
        // "(type)-[value]", or "-value" with a suffix for integers.
        result = plain (literalType->length + digits + 6);
    }
    if (! result || ! check ('E'))
        return {};
    return result;
}

} // namespace Vorq::DemangledLength
