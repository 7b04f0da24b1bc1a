#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// The reading of a mangled name behind DemangledLength: what each part of it
// prints, at most, and what the demangler's later choices need to know of it.
// Its member functions are split by part of the grammar: names and
// substitutions (MangledNameReckoner.cpp), types and template arguments
// (...Types.cpp), expressions (...Expressions.cpp).
namespace Vorq::DemangledLength
{

// Lengths saturate here, far above any bound a caller accepts.
inline constexpr std::uint64_t saturation = std::uint64_t { 1 } << 40;

// Real names nest a few dozen levels; this bounds the reckoning's own
// recursion (and what is handed to the demangler's).
inline constexpr int maxNesting = 128;

// The demangler puts (templates seen) x (references to template
// parameters seen) scope records of 16 bytes on its stack, each counted
// at most twice: a quarter of a megabyte at most.
inline constexpr std::uint64_t maxScopeRecords = 16384;

// The most a template parameter prints without resolving to an argument
// ("auto:12", "$TT3", or nothing after an error).
inline constexpr std::uint64_t unresolvedParameter = 16;
// The most one printed number takes ("-2147483648").
inline constexpr std::uint64_t numberText = 11;

// References to parameters logged for one name (each candidate reprinted
// logs its own again); beyond it, all are taken as printed anywhere.
inline constexpr std::size_t maxLoggedReferences = 4096;

inline std::uint64_t plus (std::uint64_t a, std::uint64_t b)
{
    return std::min (saturation, a + b);
}

inline std::uint64_t times (std::uint64_t a, std::uint64_t b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > saturation / b ? saturation : std::min (saturation, a * b);
}

// A printed length: fixed, plus what its template parameters print. A
// parameter prints the argument it stands for (at most 16 characters when
// it stands for none). Where that argument is found depends on where the
// text is printed: "local" parameters resolve to the arguments of the
// template of the function whose signature they are printed in, "global"
// ones to those of any such template (the demangler may print them in a
// scope it saved elsewhere).
struct Length
{
    std::uint64_t fixed = 0, local = 0, global = 0;
    // Which parameters (by reading order, the first 64) may be among
    // them; manyParameters: later ones too.
    std::uint64_t parameterSet = 0;
    bool manyParameters = false;

    Length& operator+= (Length other)
    {
        fixed = plus (fixed, other.fixed);
        local = plus (local, other.local);
        global = plus (global, other.global);
        parameterSet |= other.parameterSet;
        manyParameters = manyParameters || other.manyParameters;
        return *this;
    }

    Length& operator+= (std::uint64_t text)
    {
        fixed = plus (fixed, text);
        return *this;
    }

    Length timesCount (std::uint64_t count) const
    {
        if (count == 0)
            return {};
        return { times (fixed, count), times (local, count), times (global, count), parameterSet, manyParameters };
    }

    std::uint64_t parameters() const { return plus (local, global); }

    // The same text with all its parameters resolving anywhere.
    Length resolvingAnywhere() const { return { fixed, 0, parameters(), parameterSet, manyParameters }; }

    // Distinct parameters that may be among them.
    std::uint64_t distinctParameters (std::uint64_t read) const
    {
        return manyParameters ? read : (std::uint64_t) __builtin_popcountll (parameterSet);
    }

    // Printed in a function's signature: its local parameters print that
    // function's template arguments, whose own parameters resolve one
    // scope further out.
    Length inSignatureOf (Length arguments) const
    {
        const bool resolves = local != 0;
        return { plus (fixed, times (local, plus (16, arguments.fixed))), times (local, arguments.local),
                 plus (global, times (local, arguments.global)),
                 parameterSet | (resolves ? arguments.parameterSet : 0),
                 manyParameters || (resolves && arguments.manyParameters) };
    }

    // Printed in a lambda's parameter list, every parameter prints "auto:N".
    Length inLambda() const { return { plus (fixed, times (16, parameters())), 0, 0 }; }

    static Length longer (Length a, Length b)
    {
        return { std::max (a.fixed, b.fixed), std::max (a.local, b.local), std::max (a.global, b.global),
                 a.parameterSet | b.parameterSet, a.manyParameters || b.manyParameters };
    }
};

inline Length operator+ (Length a, Length b) { return a += b; }
inline Length operator+ (Length a, std::uint64_t text) { return a += text; }

// The kinds of component whose kind the demangler's later choices look at.
enum class Kind
{
    other, name, template_, templateParameter, ctorDtor, conversion, cast, operator_, extendedOperator,
    lambda, unnamedType, builtin, nullPointerType, functionType
};

struct Operator
{
    const char* code;
    const char* name;
    int arguments;
};

inline bool isDigit (char c) { return c >= '0' && c <= '9'; }
inline bool isUpper (char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLower (char c) { return c >= 'a' && c <= 'z'; }

// A parsed component: how long it prints, and what of it later steps of
// the demangler look at.
struct Component
{
    Length length;
    Kind kind = Kind::other;
    // The demangler's has_return_type and is_ctor_dtor_or_conversion.
    bool hasReturnType = false;
    bool isCtorDtorOrConversion = false;
    // Printed as the name of a function, this part makes the template
    // holding these arguments the one its template parameters resolve to.
    bool pushesTemplate = false;
    Length pushedArguments;
    const Operator* op = nullptr;
    int extendedArguments = 0;
    std::uint64_t elements = 0;
    // A template parameter: which one, in reading order.
    std::size_t parameter = 0;
};

inline Component plain (Length length, Kind kind = Kind::other)
{
    Component part;
    part.length = length;
    part.kind = kind;
    return part;
}

inline Component plain (std::uint64_t text, Kind kind = Kind::other)
{
    return plain (Length { text, 0, 0 }, kind);
}

using Result = std::optional<Component>;

// A recursive-descent reading of an Itanium C++ ABI name that follows the
// choices of libstdc++'s demangler (libiberty's cp-demangle.c), so that the
// same components become substitution candidates in the same order.
class MangledNameReckoner
{
public:
    // The demangler resolves a parameter under a reference in the scope
    // it first printed a reference to that parameter in (it saves it).
    // That is the scope where such references are read when they are all
    // read in one function encoding; else (or when one is read in a
    // template's arguments, printed wherever a parameter stands for them)
    // it may be any. Learnt by a first reading.
    struct ReferenceScopes
    {
        bool allAnywhere = true;
        std::vector<bool> anywhere; // by parameter
    };

    MangledNameReckoner (std::string_view name, std::uint64_t packLength, ReferenceScopes scopes)
        : text (name), packElements (packLength), referenceScopes (std::move (scopes))
    {
    }

    Result whole()
    {
        auto result = mangledName (true);
        if (result && pos != text.size())
            return {};
        return result;
    }

    // Gathered while reading.
    Length longestPushedArgument, longestArgument;
    bool hasConversion = false;
    std::uint64_t longestPack = 0;
    std::uint64_t templateParameters = 0, templates = 0, referencesToParameters = 0;
    // For the reference scopes: each reference to a parameter read or
    // reprinted, with the function encoding it is in; those in template
    // arguments; whether there were too many to follow.
    std::vector<std::pair<std::size_t, int>> referencePrints;
    std::vector<std::size_t> referencesInTemplateArguments;
    bool tooManyReferences = false;

private:
    struct Nesting
    {
        explicit Nesting (int& d) : depth (++d) {}
        ~Nesting() { --depth; }
        bool tooDeep() const { return depth > maxNesting; }
        int& depth;
    };

    char peek() const { return pos < text.size() ? text[pos] : '\0'; }
    char peekNext() const { return pos + 1 < text.size() ? text[pos + 1] : '\0'; }
    void advance (std::size_t n) { pos = std::min (text.size(), pos + n); }

    char next()
    {
        const char c = peek();
        if (c != '\0')
            ++pos;
        return c;
    }

    bool check (char c)
    {
        if (peek() != c)
            return false;
        ++pos;
        return true;
    }

    // [n] <decimal>; -1 on overflow, leaving the digits that did not fit.
    int number()
    {
        bool negative = false;
        if (peek() == 'n')
        {
            negative = true;
            advance (1);
        }
        int value = 0;
        while (isDigit (peek()))
        {
            const int digit = peek() - '0';
            if (value > (INT32_MAX - digit) / 10)
                return -1;
            value = value * 10 + digit;
            advance (1);
        }
        return negative ? -value : value;
    }

    // <non-negative number> _, plus one; or 0 for a lone "_"; -1 when invalid.
    int compactNumber()
    {
        int value = 0;
        if (peek() == '_')
            value = 0;
        else if (peek() == 'n')
            return -1;
        else
        {
            // The demangler's own sum overflows for the largest number.
            const int read = number();
            value = read == INT32_MAX ? -1 : read + 1;
        }
        if (value < 0 || ! check ('_'))
            return -1;
        return value;
    }

    // Where the references to parameters stood when a candidate's text began.
    struct ReferencesMark
    {
        std::size_t open, logged;
    };

    ReferencesMark referencesMark() const { return { openReferences.size(), referenceLog.size() }; }

    // What a template parameter prints under a reference.
    Length referencedParameter (const Component& parameter);

    void logReference (std::size_t parameter);

    bool addSubstitution (const Component& part, ReferencesMark before);

    Result templateOf (const Component& left, const Component& arguments);

    // The named template when template arguments follow the name, else the
    // name itself. Adds no substitution candidate: where the demangler
    // makes the name one, the caller adds it first.
    Result withTemplateArguments (const Component& named);

    Component qualified (const Component& scope, const Component& name);

    //==============================================================================
    Result mangledName (bool topLevel);

    Result cloneSuffix (const Component& encoded);

    Result encoding();

    Result specialName();

    bool callOffset (char c);

    //==============================================================================
    Result name (bool substitutable);

    Result nestedName();

    Result prefix (bool substitutable);

    Result unqualifiedName (const Component* scope);

    Result abiTags (Component tagged);

    Result sourceName();

    Result operatorName();

    Result ctorDtorName();

    Result substitution (bool asPrefix);

    //==============================================================================
    // <CV-qualifiers> (and the exception specifications and transaction
    // safety the demangler reads with them): their printed length.
    Result cvQualifiers();

    static bool startsQualifier (char c, char following)
    {
        return c == 'r' || c == 'V' || c == 'K'
            || (c == 'D' && (following == 'x' || following == 'o' || following == 'O' || following == 'w'));
    }

    Result type();

    Result packExpansion (const Component& pattern);

    Result functionType();

    Result parameterList();

    Result bareFunctionType (bool hasReturnType);

    Result arrayType();

    Result vectorType();

    Result pointerToMemberType();

    Result templateParameter();

    //==============================================================================
    Result templateArguments();

    Result templateArgumentList();

    Result templateArgument();

    //==============================================================================
    Result expression();

    Result expressionList (char terminator);

    Result unresolvedName();

    Result expressionInner();

    Result expressionPrimary();

    //==============================================================================
    Result localName();

    bool discriminator();

    Result lambda();

    Result unnamedType();

    std::string_view text;
    std::size_t pos = 0;
    std::uint64_t packElements;
    // The demangler's unresolved_name_state: 1 until it reads an
    // unresolved name in the new form.
    int nameState = 1;
    int depth = 0;
    std::vector<Component> substitutions;
    std::optional<Component> lastName;
    bool inExpression = false, inConversion = false;
    int conversionTypes = 0;
    ReferenceScopes referenceScopes;
    // References to parameters read and not yet enclosed by a function
    // template's signature (which prints them in its own scope wherever
    // it is printed), and for each substitution candidate the encoding it
    // was read in and whether it holds such references.
    int currentEncoding = 0, encodingsRead = 0;
    // The parameter under each reference read or reprinted, in order; and
    // those of them not enclosed by a function template's signature.
    std::vector<std::size_t> referenceLog, openReferences;
    struct CandidateScope
    {
        int encoding;
        bool holdsReferences;
        std::size_t loggedFrom, loggedTo;
    };
    std::vector<CandidateScope> candidateScopes;
};

} // namespace Vorq::DemangledLength
