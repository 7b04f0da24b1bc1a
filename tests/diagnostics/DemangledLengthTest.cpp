#include "MangledNames.h"

#include "diagnostics/DemangledLength.h"
#include "diagnostics/StackTraceSymbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{

using namespace Vorq;
using namespace Vorq::DiagnosticsTest;

// The functions of this executable as its full symbol table names them: what
// the fault handler writes for frames of the module, which links the same code.
std::vector<std::string> functionsOfThisExecutable()
{
    std::vector<std::string> names;
    const int fd = open ("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return names;
    const auto readAt = [fd] (void* into, std::size_t size, off_t offset)
    {
        return pread (fd, into, size, offset) == (ssize_t) size;
    };
    Elf64_Ehdr header {};
    std::vector<Elf64_Shdr> sections;
    if (readAt (&header, sizeof (header), 0) && header.e_shentsize == sizeof (Elf64_Shdr))
    {
        sections.resize (header.e_shnum);
        if (! readAt (sections.data(), sections.size() * sizeof (Elf64_Shdr), (off_t) header.e_shoff))
            sections.clear();
    }
    for (const auto& table : sections)
    {
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= sections.size())
            continue;
        const auto& stringTable = sections[table.sh_link];
        std::vector<Elf64_Sym> symbols (table.sh_size / sizeof (Elf64_Sym));
        std::vector<char> strings (stringTable.sh_size + 1, '\0');
        if (! readAt (symbols.data(), symbols.size() * sizeof (Elf64_Sym), (off_t) table.sh_offset)
            || ! readAt (strings.data(), stringTable.sh_size, (off_t) stringTable.sh_offset))
            continue;
        for (const auto& symbol : symbols)
            if (ELF64_ST_TYPE (symbol.st_info) == STT_FUNC && symbol.st_size != 0 && symbol.st_shndx != SHN_UNDEF
                && symbol.st_name < stringTable.sh_size)
                names.emplace_back (strings.data() + symbol.st_name);
    }
    close (fd);
    std::sort (names.begin(), names.end());
    names.erase (std::unique (names.begin(), names.end()), names.end());
    return names;
}

TEST (DemangledLength, EveryFunctionOfThisExecutableDemanglesWithinItsBound)
{
    const auto names = functionsOfThisExecutable();
    int demangled = 0;
    for (const auto& name : names)
    {
        if (name.rfind ("_Z", 0) != 0)
            continue;
        const auto readable = demangledByTheRuntime (name);
        // Longer than the demangler reads, or not a name it knows.
        if (! readable)
            continue;
        const auto bound = DemangledLength::upperBound (name);
        if (! bound)
        {
            ADD_FAILURE() << "not reckoned: " << name;
            continue;
        }
        EXPECT_GE (*bound, readable->size()) << name;
        EXPECT_LE (*bound, StackTraceSymbols::maxDemangledNameBytes) << name;
        ++demangled;
    }
    // JUCE, the standard library, GoogleTest and our own code.
    EXPECT_GT (demangled, 10000);
}

TEST (DemangledLength, TextTheDemanglerRepeatsOrResolvesElsewhereIsCounted)
{
    const std::string names[] {
        // A member pointer whose class is a function type: the class is
        // printed twice (it is still a pending modifier while printed).
        "_ZN4juce11MidiMessage18creaositionEdteSysExMFssageEPKvi",
        nestedMemberPointers (4),
        // Substitutions of substitutions, three and eight levels deep.
        doublingSubstitutions (3),
        doublingSubstitutions (8),
        // A parameter under a reference, printed in the scope first printed
        // in (std::call_once's lambda stands where the outer one would).
        "_ZZNSt9once_flag18_Prepare_executionC4IZSt9call_onceIZN4Vorq14FrontEndAssets15openArchiveOnceEvEUlvE_JEEvRS_OT_DpOT0_EUlvE_EERS7_ENUlvE_4_FUNEv",
        // A pack expansion, once per element.
        "_ZN4juce5ArrayIiNS_20DummyCriticalSectionELi0EE3addIJiiiEEEvRKiDpOT_",
        "_ZN1A1fIJidEEEvDpRKT_",
        // noexcept with its condition, a vector, an ABI tag, the anonymous
        // namespace, a generic lambda, a conversion operator.
        "_Z1fPDOLb1EEFvvE",
        "_Z1fDv4_f",
        "_Z1fB5cxx11v",
        "_ZN12_GLOBAL__N_11fEv",
        "_ZZ4mainENKUlT_E_clIiEEDaS_",
        "_ZNK4juce3varcvNS_6StringEEv",
    };
    for (const auto& name : names)
    {
        const auto bound = DemangledLength::upperBound (name);
        const auto readable = demangledByTheRuntime (name);
        ASSERT_TRUE (bound.has_value()) << name;
        ASSERT_TRUE (readable.has_value()) << name;
        EXPECT_GE (*bound, readable->size()) << name;
    }
}

TEST (DemangledLength, HostileNamesAreNeverReckonedShort)
{
    struct Case
    {
        const char* what;
        std::string name;
        bool refused; // else at most reckoned too long to demangle
    };
    const Case cases[] {
        { "substitutions doubling 27 times", doublingSubstitutions (27), false },
        { "substitutions doubling 80 times", doublingSubstitutions (80), false },
        { "member pointers doubling 40 times", nestedMemberPointers (40), false },
        { "a name the demangler loops on", nameTheDemanglerLoopsOn, true },
        { "longer than the demangler reads", "_Z1f" + std::string (DemangledLength::maxMangledBytes - 3, 'i'), true },
        { "a byte no symbol name holds", "_Z3a\"bv", true },
        { "nested deeper than real names", "_Z1f" + std::string (300, 'P') + "i", true },
        { "cut short", "_ZN4juce6StringC2ENS_16CharPointer_UTF8", true },
        { "not mangled", "main", true },
    };
    for (const auto& c : cases)
    {
        const auto bound = DemangledLength::upperBound (c.name);
        if (c.refused)
        {
            EXPECT_FALSE (bound.has_value()) << c.what;
        }
        else
        {
            EXPECT_TRUE (! bound || *bound > StackTraceSymbols::maxDemangledNameBytes) << c.what;
        }
    }
}

} // namespace
