/*
 * Catches the five fatal signals, turns each into a numeric exception code, and passes it to one
 * handler registered by the caller. The handler then gives the signal back to whatever action was
 * there before. installFatalFaultHandler prepares everything the signal handler needs ahead of
 * time: an alternate stack, a loaded unwinder, and a sorted copy of this module's full function
 * symbol table. That way the handler itself does not allocate. captureStackFrames and
 * findSymbolName are meant to be called from the registered handler to build a report.
 * uninstallFatalFaultHandler, which also runs when the module unloads, restores the earlier
 * actions.
 */
#include "platform/FatalSignals.h"

#include <atomic>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <algorithm>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace Vorq::Platform
{
namespace
{
    // The order here is also the order of previousActions: index i of one belongs to index i of
    // the other.
    constexpr std::array<int, 5> fatalSignals { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };

    // Room for the unwinder, the symbol look-up and the report writer's frames.
    constexpr std::size_t alternateStackBytes = 256 * 1024;
    // A fault within this distance of the stack pointer is taken as a stack overflow:
    // the guard page lies just below the deepest frame.
    constexpr std::uintptr_t stackOverflowReach = 64 * 1024;
    // Frames of the handler itself sit above the faulting one in a backtrace.
    constexpr int maxUnwoundFrames = 160;

    // The functions of this module as its file's full symbol table lists them:
    // the dynamic table that dladdr reads holds only the few exported ones.
    // Read once at install, searched by the handler without allocation.
    struct FunctionSymbol
    {
        // Absolute address in memory, because the load base has already been added for a shared
        // object.
        std::uintptr_t start;
        // Length in bytes, clamped to 32 bits; findModuleFunction matches an address only inside
        // [start, start + size).
        std::uint32_t size;
        // Offset into SymbolTable::names where this function's NUL-terminated name begins.
        std::uint32_t nameOffset;
    };

    struct SymbolTable
    {
        std::vector<FunctionSymbol> functions;
        std::vector<char> names;
    };

    // Filled once at install, then published through moduleSymbols; the handler reads the table
    // only through that pointer, which stays null until a non-empty table is loaded.
    SymbolTable moduleSymbolStorage;
    std::atomic<const SymbolTable*> moduleSymbols { nullptr };

    // Loops because pread may return fewer bytes than asked; an error or end of file (got == 0, as
    // on a truncated file) gives false.
    bool readAt (int fd, void* into, std::size_t bytes, std::uint64_t offset)
    {
        std::size_t done = 0;
        while (done < bytes)
        {
            const auto got = pread (fd, static_cast<char*> (into) + done, bytes - done, (off_t) (offset + done));
            if (got <= 0)
                return false;
            done += (std::size_t) got;
        }
        return true;
    }

    // dladdr on an address inside this module gives its file name. From that file it reads the ELF
    // header, the section headers, the first SHT_SYMTAB section and its linked string table. A
    // stripped file has no such section, and then lookups fall back on dladdr.
    void loadModuleSymbols (const void* addressInModule)
    {
        Dl_info module {};
        if (dladdr (addressInModule, &module) == 0 || module.dli_fname == nullptr)
            return;
        const int fd = open (module.dli_fname, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;

        SymbolTable table;
        Elf64_Ehdr header {};
        std::vector<Elf64_Shdr> sections;
        // Accepts only a 64-bit ELF whose section header size matches Elf64_Shdr, so the reads
        // below lay out correctly.
        const bool elf = readAt (fd, &header, sizeof (header), 0)
                         && std::equal (header.e_ident, header.e_ident + SELFMAG, ELFMAG)
                         && header.e_ident[EI_CLASS] == ELFCLASS64
                         && header.e_shentsize == sizeof (Elf64_Shdr) && header.e_shnum > 0;
        if (elf)
        {
            sections.resize (header.e_shnum);
            // A failed read empties the list, so the search below finds no symbol section.
            if (! readAt (fd, sections.data(), sections.size() * sizeof (Elf64_Shdr), header.e_shoff))
                sections.clear();
        }

        const auto symbolSection = std::find_if (sections.begin(), sections.end(),
                                                 [] (const Elf64_Shdr& s) { return s.sh_type == SHT_SYMTAB; });
        // sh_link must name an existing section, and the entry size must be Elf64_Sym, or the
        // table is skipped.
        if (symbolSection != sections.end() && symbolSection->sh_link < sections.size()
            && symbolSection->sh_entsize == sizeof (Elf64_Sym))
        {
            const auto& stringSection = sections[symbolSection->sh_link];
            std::vector<Elf64_Sym> symbols (symbolSection->sh_size / sizeof (Elf64_Sym));
            // One extra zero byte means the last name is still terminated even if the section
            // lacks its own terminator.
            std::vector<char> strings (stringSection.sh_size + 1, '\0');
            if (readAt (fd, symbols.data(), symbols.size() * sizeof (Elf64_Sym), symbolSection->sh_offset)
                && readAt (fd, strings.data(), stringSection.sh_size, stringSection.sh_offset))
            {
                // A shared object's addresses are relative to where it was loaded.
                const auto base = header.e_type == ET_DYN ? (std::uintptr_t) module.dli_fbase : 0;
                for (const auto& symbol : symbols)
                {
                    // Keeps only defined functions with a nonzero size whose name offset lies
                    // inside the string table.
                    if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_size == 0
                        || symbol.st_shndx == SHN_UNDEF || symbol.st_name >= stringSection.sh_size)
                        continue;
                    const char* name = strings.data() + symbol.st_name;
                    table.functions.push_back ({ base + (std::uintptr_t) symbol.st_value,
                                                 (std::uint32_t) std::min<Elf64_Xword> (symbol.st_size, 0xFFFFFFFFu),
                                                 (std::uint32_t) table.names.size() });
                    table.names.insert (table.names.end(), name, name + std::strlen (name) + 1);
                }
                // Sorted by start address so that findModuleFunction can binary search.
                std::sort (table.functions.begin(), table.functions.end(),
                           [] (const FunctionSymbol& a, const FunctionSymbol& b) { return a.start < b.start; });
            }
        }
        close (fd);

        // An empty table leaves moduleSymbols null, so findModuleFunction returns nullptr at once.
        if (! table.functions.empty())
        {
            moduleSymbolStorage = std::move (table);
            moduleSymbols = &moduleSymbolStorage;
        }
    }

    // upper_bound finds the first function starting after the address, and the one before it is
    // the candidate. With entries at 0x1000 (size 0x40) and 0x2000, address 0x1030 gives an offset
    // of 0x30, which is below 0x40, so that name is returned; 0x1050 gives 0x50 and yields
    // nullptr.
    const char* findModuleFunction (std::uintptr_t address) noexcept
    {
        const auto* table = moduleSymbols.load();
        if (table == nullptr)
            return nullptr;
        const auto& functions = table->functions;
        auto after = std::upper_bound (functions.begin(), functions.end(), address,
                                       [] (std::uintptr_t a, const FunctionSymbol& f) { return a < f.start; });
        if (after == functions.begin())
            return nullptr;
        const auto& function = *(after - 1);
        return address - function.start < function.size ? table->names.data() + function.nameOffset : nullptr;
    }

    std::atomic<bool> installed { false };
    std::atomic<FatalFaultHandler> installedHandler { nullptr };
    // Written before our handler is registered, read only by it.
    std::array<struct sigaction, fatalSignals.size()> previousActions {};

    namespace Codes
    {
        // The codes exceptionCodeForSignal returns, one per kind of fault named.
        constexpr std::uint32_t datatypeMisalignment = 0x80000002u;
        constexpr std::uint32_t accessViolation = 0xC0000005u;
        constexpr std::uint32_t inPageError = 0xC0000006u;
        constexpr std::uint32_t illegalInstruction = 0xC000001Du;
        constexpr std::uint32_t arrayBoundsExceeded = 0xC000008Cu;
        constexpr std::uint32_t fltDivideByZero = 0xC000008Eu;
        constexpr std::uint32_t fltInexactResult = 0xC000008Fu;
        constexpr std::uint32_t fltInvalidOperation = 0xC0000090u;
        constexpr std::uint32_t fltOverflow = 0xC0000091u;
        constexpr std::uint32_t fltUnderflow = 0xC0000093u;
        constexpr std::uint32_t intDivideByZero = 0xC0000094u;
        constexpr std::uint32_t intOverflow = 0xC0000095u;
        constexpr std::uint32_t privInstruction = 0xC0000096u;
        constexpr std::uint32_t stackOverflow = 0xC00000FDu;
        // What Windows reports for a process that aborts (a fail-fast).
        constexpr std::uint32_t failFast = 0xC0000409u;
    }

    // Reads the interrupted instruction pointer from the ucontext on x86-64 and aarch64; it is 0
    // on other architectures or when there is no context.
    std::uintptr_t instructionPointerOf (const void* context) noexcept
    {
        if (context == nullptr)
            return 0;
        const auto& machine = static_cast<const ucontext_t*> (context)->uc_mcontext;
       #if defined(__x86_64__)
        return (std::uintptr_t) machine.gregs[REG_RIP];
       #elif defined(__aarch64__)
        return (std::uintptr_t) machine.pc;
       #else
        (void) machine;
        return 0;
       #endif
    }

    std::uintptr_t stackPointerOf (const void* context) noexcept
    {
        if (context == nullptr)
            return 0;
        const auto& machine = static_cast<const ucontext_t*> (context)->uc_mcontext;
       #if defined(__x86_64__)
        return (std::uintptr_t) machine.gregs[REG_RSP];
       #elif defined(__aarch64__)
        return (std::uintptr_t) machine.sp;
       #else
        (void) machine;
        return 0;
       #endif
    }

    // Maps a signal to its slot in fatalSignals and previousActions, or -1.
    int indexOfSignal (int signalNumber) noexcept
    {
        for (std::size_t i = 0; i < fatalSignals.size(); ++i)
            if (fatalSignals[i] == signalNumber)
                return (int) i;
        return -1;
    }

    // Reports the fault to the registered handler, puts back the earlier action and re-delivers
    // the signal when needed; errno is saved and restored around all of it.
    void onFatalSignal (int signalNumber, siginfo_t* info, void* context)
    {
        const int savedErrno = errno;
        // si_code <= 0 marks kill, raise or abort. For those, the code and address are taken as 0,
        // so a SIGSEGV from kill reports an access violation and never a stack overflow.
        const bool sentByProcess = info == nullptr || info->si_code <= 0;

        FatalFault fault;
        fault.signalNumber = signalNumber;
        fault.instructionAddress = instructionPointerOf (context);
        fault.exceptionCode = exceptionCodeForSignal (signalNumber,
                                                      sentByProcess ? 0 : info->si_code,
                                                      sentByProcess ? 0 : (std::uintptr_t) info->si_addr,
                                                      stackPointerOf (context));

        if (const auto handler = installedHandler.load())
            handler (fault);

        // Hand the signal to whoever had it before us. A fault re-executes its
        // instruction on return and arrives there; a signal sent by kill, raise
        // or abort is sent again (it stays blocked until we return).
        if (const int index = indexOfSignal (signalNumber); index >= 0)
            sigaction (signalNumber, &previousActions[(std::size_t) index], nullptr);
        // The signal stays blocked while the handler runs, so the raised copy stays pending and
        // reaches the restored action once we return.
        if (sentByProcess)
            raise (signalNumber);

        errno = savedErrno;
    }

    // Acts only on the calling thread. An enabled alternate stack that is already at least
    // alternateStackBytes is kept.
    void giveThreadAnAlternateStack()
    {
        stack_t current {};
        if (sigaltstack (nullptr, &current) == 0
            && (current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= alternateStackBytes)
            return;

        // A guard page below the stack turns an overflow of the handler into a
        // plain fault rather than silent corruption.
        const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
        // One extra page is mapped below the usable stack to serve as the guard.
        void* memory = mmap (nullptr, alternateStackBytes + page, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        // The lowest page is made inaccessible; the stack grows down toward it.
        mprotect (memory, page, PROT_NONE);

        stack_t stack {};
        stack.ss_sp = static_cast<char*> (memory) + page;
        stack.ss_size = alternateStackBytes;
        if (sigaltstack (&stack, nullptr) != 0)
            munmap (memory, alternateStackBytes + page);
        // Never unmapped: a handler of the host may run on it after we are gone.
    }

    // When the module unloads, no signal may be sent into its code any more.
    struct UninstallAtUnload
    {
        // Runs as a static destructor when the module is unloaded or the process exits.
        ~UninstallAtUnload() { uninstallFatalFaultHandler(); }
    } const uninstallAtUnload;
} // namespace

// Only the first call succeeds, until uninstall resets the flag. Everything the handler reads is
// prepared before sigaction makes the handler live.
bool installFatalFaultHandler (FatalFaultHandler handler)
{
    if (installed.exchange (true))
        return false;

    // The first backtrace loads the unwinder (and allocates); do it here, not in the handler.
    std::array<void*, 4> warmUp {};
    backtrace (warmUp.data(), (int) warmUp.size());

    giveThreadAnAlternateStack();
    loadModuleSymbols (reinterpret_cast<const void*> (&installFatalFaultHandler));
    installedHandler = handler;

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK runs the handler on the alternate stack, which is needed when the fault is an
    // overflow of the normal stack; only the installing thread got one here.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault inside the handler cannot re-enter it: the kernel ends the process instead.
    sigemptyset (&action.sa_mask);
    for (const int signalNumber : fatalSignals)
        sigaddset (&action.sa_mask, signalNumber);

    // Each earlier action is saved into its matching slot so that the handler and uninstall can
    // put it back.
    for (std::size_t i = 0; i < fatalSignals.size(); ++i)
        sigaction (fatalSignals[i], &action, &previousActions[i]);
    return true;
}

// Restores an earlier action only where our handler is still installed, so an action someone set
// after us is left alone.
void uninstallFatalFaultHandler()
{
    if (! installed.load())
        return;
    for (std::size_t i = 0; i < fatalSignals.size(); ++i)
    {
        struct sigaction current {};
        if (sigaction (fatalSignals[i], nullptr, &current) == 0
            && (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == onFatalSignal)
            sigaction (fatalSignals[i], &previousActions[i], nullptr);
    }
    installedHandler = nullptr;
    installed = false;
}

// A pure mapping from the signal, its si_code and the fault address to a code; a signal not in the
// list yields 0.
std::uint32_t exceptionCodeForSignal (int signalNumber, int signalCode,
                                      std::uintptr_t faultAddress, std::uintptr_t stackPointer) noexcept
{
    switch (signalNumber)
    {
        case SIGSEGV:
        {
            // Unsigned absolute distance, whichever side of the stack pointer the fault lies.
            const auto distance = faultAddress > stackPointer ? faultAddress - stackPointer
                                                              : stackPointer - faultAddress;
            // For example, with the stack pointer at 0x7ffe0000 and a fault at 0x7ffdf000, the
            // distance is 4096, which is within 65536, so the code is stackOverflow. A fault at
            // 0x1000 gives accessViolation.
            const bool nearStack = signalCode > 0 && stackPointer != 0 && distance <= stackOverflowReach;
            return nearStack ? Codes::stackOverflow : Codes::accessViolation;
        }
        case SIGBUS:
            // Alignment faults are reported separately; any other bus error is reported as an
            // in-page error.
            return signalCode == BUS_ADRALN ? Codes::datatypeMisalignment : Codes::inPageError;
        case SIGILL:
            return (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG) ? Codes::privInstruction
                                                                           : Codes::illegalInstruction;
        case SIGFPE:
            switch (signalCode)
            {
                case FPE_INTDIV: return Codes::intDivideByZero;
                case FPE_INTOVF: return Codes::intOverflow;
                case FPE_FLTDIV: return Codes::fltDivideByZero;
                case FPE_FLTOVF: return Codes::fltOverflow;
                case FPE_FLTUND: return Codes::fltUnderflow;
                case FPE_FLTRES: return Codes::fltInexactResult;
                case FPE_FLTSUB: return Codes::arrayBoundsExceeded;
                // Covers FPE_FLTINV and code 0 from a sent signal.
                default: return Codes::fltInvalidOperation;
            }
        case SIGABRT:
            return Codes::failFast;
        default:
            return 0;
    }
}

// Unwinds from inside the handler, so the trace starts with the handler's own frames. These are
// skipped up to the frame that equals the faulting instruction; if no frame matches, nothing is
// skipped. The result is capped at maxUnwoundFrames and at maxFrames.
int captureStackFrames (const FatalFault& fault, std::uintptr_t* frames, int maxFrames) noexcept
{
    std::array<void*, maxUnwoundFrames> unwound {};
    const int count = backtrace (unwound.data(), (int) unwound.size());

    // Skip the handler's own frames: the trace starts where the fault happened.
    int first = 0;
    if (fault.instructionAddress != 0)
        for (int i = 0; i < count; ++i)
            if ((std::uintptr_t) unwound[(std::size_t) i] == fault.instructionAddress)
            {
                first = i;
                break;
            }

    int written = 0;
    for (int i = first; i < count && written < maxFrames; ++i)
        frames[written++] = (std::uintptr_t) unwound[(std::size_t) i];
    return written;
}

// Tries the module's full table first, then dladdr's dynamic symbols. Returns nullptr for address
// 0, or when dladdr finds no covering symbol (dli_saddr null).
const char* findSymbolName (std::uintptr_t address) noexcept
{
    if (const char* name = findModuleFunction (address))
        return name;

    Dl_info info {};
    if (address == 0 || dladdr (reinterpret_cast<void*> (address), &info) == 0)
        return nullptr;
    return info.dli_saddr != nullptr ? info.dli_sname : nullptr;
}

} // namespace Vorq::Platform
