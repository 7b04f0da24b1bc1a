#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// How long abi::__cxa_demangle's text for a mangled name could be, reckoned
// from the mangled text alone in time linear in its length. The demangler
// itself cannot be stopped once called, and a name of a few hundred bytes
// whose substitutions each repeat the one before demangles to gigabytes: it is
// only ever called for a name whose reckoning says it is short.
//
// The reckoning reads the name as libstdc++'s demangler does (the same
// grammar, the same substitution candidates in the same order) and counts, for
// every part, the most text the demangler prints for it. A back-reference
// costs what its target costs; a template parameter costs the longest template
// argument it can stand for; a pack expansion costs its pattern once per
// element of the longest pack.
namespace Vorq::DemangledLength
{

// Longest name reckoned: the demangler refuses longer ones (it sizes its work
// arrays on its stack from the length).
constexpr std::size_t maxMangledBytes = 1024;

// An upper bound of the length of the demangled text of a "_Z" name; nothing
// when the name is not reckoned: it is longer than maxMangledBytes, holds a byte
// no symbol name holds, nests deeper than real names do, uses a part of the
// grammar the reckoning does not read, is not a valid name, or would make the
// demangler put an outsized table on its stack. Such a name is left mangled.
std::optional<std::size_t> upperBound (std::string_view mangledName);

} // namespace Vorq::DemangledLength
