#include "platform/FatalSignals.h"

#include <atomic>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace Vorq::Platform
{
namespace
{
    constexpr std::array<int, 5> fatalSignals { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };

    // Room for the unwinder, the symbol look-up and the report writer's frames.
    constexpr std::size_t alternateStackBytes = 256 * 1024;
    // A fault within this distance of the stack pointer is taken as a stack overflow:
    // the guard page lies just below the deepest frame.
    constexpr std::uintptr_t stackOverflowReach = 64 * 1024;
    // Frames of the handler itself sit above the faulting one in a backtrace.
    constexpr int maxUnwoundFrames = 160;

    std::atomic<bool> installed { false };
    std::atomic<FatalFaultHandler> installedHandler { nullptr };
    // Written before our handler is registered, read only by it.
    std::array<struct sigaction, fatalSignals.size()> previousActions {};

    namespace Codes
    {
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

    int indexOfSignal (int signalNumber) noexcept
    {
        for (std::size_t i = 0; i < fatalSignals.size(); ++i)
            if (fatalSignals[i] == signalNumber)
                return (int) i;
        return -1;
    }

    void onFatalSignal (int signalNumber, siginfo_t* info, void* context)
    {
        const int savedErrno = errno;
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
        if (sentByProcess)
            raise (signalNumber);

        errno = savedErrno;
    }

    void giveThreadAnAlternateStack()
    {
        stack_t current {};
        if (sigaltstack (nullptr, &current) == 0
            && (current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= alternateStackBytes)
            return;

        // A guard page below the stack turns an overflow of the handler into a
        // plain fault rather than silent corruption.
        const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
        void* memory = mmap (nullptr, alternateStackBytes + page, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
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
        ~UninstallAtUnload() { uninstallFatalFaultHandler(); }
    } const uninstallAtUnload;
} // namespace

bool installFatalFaultHandler (FatalFaultHandler handler)
{
    if (installed.exchange (true))
        return false;

    // The first backtrace loads the unwinder (and allocates); do it here, not in the handler.
    std::array<void*, 4> warmUp {};
    backtrace (warmUp.data(), (int) warmUp.size());

    giveThreadAnAlternateStack();
    installedHandler = handler;

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault inside the handler cannot re-enter it: the kernel ends the process instead.
    sigemptyset (&action.sa_mask);
    for (const int signalNumber : fatalSignals)
        sigaddset (&action.sa_mask, signalNumber);

    for (std::size_t i = 0; i < fatalSignals.size(); ++i)
        sigaction (fatalSignals[i], &action, &previousActions[i]);
    return true;
}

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

std::uint32_t exceptionCodeForSignal (int signalNumber, int signalCode,
                                      std::uintptr_t faultAddress, std::uintptr_t stackPointer) noexcept
{
    switch (signalNumber)
    {
        case SIGSEGV:
        {
            const auto distance = faultAddress > stackPointer ? faultAddress - stackPointer
                                                              : stackPointer - faultAddress;
            const bool nearStack = signalCode > 0 && stackPointer != 0 && distance <= stackOverflowReach;
            return nearStack ? Codes::stackOverflow : Codes::accessViolation;
        }
        case SIGBUS:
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
                default: return Codes::fltInvalidOperation;
            }
        case SIGABRT:
            return Codes::failFast;
        default:
            return 0;
    }
}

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

const char* findSymbolName (std::uintptr_t address) noexcept
{
    Dl_info info {};
    if (address == 0 || dladdr (reinterpret_cast<void*> (address), &info) == 0)
        return nullptr;
    return info.dli_saddr != nullptr ? info.dli_sname : nullptr;
}

} // namespace Vorq::Platform
