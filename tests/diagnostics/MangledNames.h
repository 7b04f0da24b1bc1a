#pragma once

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <optional>
#include <string>

// Mangled names for the tests of stack-trace demangling.
namespace Vorq::DiagnosticsTest
{

// What the demangler prints for a name; only for names known to be safe to
// demangle (the hostile ones below never are).
inline std::optional<std::string> demangledByTheRuntime (const std::string& name)
{
    int status = 0;
    const std::unique_ptr<char, decltype (&std::free)> text (abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status),
                                                            &std::free);
    if (status != 0 || text == nullptr)
        return {};
    return std::string (text.get());
}

// A function whose every parameter is a template of the one before, twice,
// through substitutions: its text doubles with every ten bytes of name.
inline std::string doublingSubstitutions (int steps)
{
    const auto reference = [] (int index)
    {
        const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        std::string id;
        do
        {
            id.insert (id.begin(), digits[index % 36]);
            index /= 36;
        } while (index != 0);
        return "S" + id + "_";
    };
    std::string name = "_Z1f1AIiiE";
    for (int i = 0; i < steps; ++i)
        name += "S_I" + reference (i) + reference (i) + "E";
    return name;
}

// Pointers to members whose class is a function type: the demangler prints
// such a class twice, so the text doubles with every eight bytes of name.
inline std::string nestedMemberPointers (int levels)
{
    std::string type = "i";
    for (int i = 0; i < levels; ++i)
        type = "MFv" + type + "EPKv";
    return "_Z1f" + type;
}

// Thirty bytes the demangler reads a second time (an unresolved name in the
// old form) and then never finishes printing.
inline const std::string nameTheDemanglerLoopsOn = "_ZN1xC2EDpODTsrc1xET2_DoFvvE";

} // namespace Vorq::DiagnosticsTest
