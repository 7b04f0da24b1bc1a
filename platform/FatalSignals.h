#pragma once

#include <cstdint>

// Process-wide handling of fatal faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT): the Linux stand-in for an unhandled-exception filter. Depends on
// nothing of ours.
//
// The handler runs on the faulting thread, inside a process that is about to
// die: everything this header offers to it is async-signal-safe (no locks, no
// allocation). After the handler returns, the disposition that was installed
// before ours is put back and the signal goes to it, so the host's own crash
// handling still runs and the process still dies of its signal.
namespace Vorq::Platform
{

struct FatalFault
{
    // The fault named by its Windows exception code (0xC0000005 for an access
    // violation, 0xC00000FD for a stack overflow, ...).
    std::uint32_t exceptionCode = 0;
    int signalNumber = 0;
    // Address of the faulting instruction, 0 when the context does not tell.
    std::uintptr_t instructionAddress = 0;
};

using FatalFaultHandler = void (*) (const FatalFault&) noexcept;

// Registers the handler for the five fatal signals, once per loaded module
// (later calls do nothing and return false). Also gives the calling thread an
// alternate signal stack, so that a stack overflow on it can still be
// reported, warms the unwinder up so that the handler never loads it, and
// reads this module's function symbols for the stack trace.
bool installFatalFaultHandler (FatalFaultHandler handler);

// Puts back the dispositions found at install, for each signal whose handler
// is still ours; called when the module unloads, so that no signal is sent
// into unloaded code. The alternate stack is left in place on purpose: other
// handlers of the host may run on it.
void uninstallFatalFaultHandler();

// Exception code of a signal, from its number, its si_code and (for SIGSEGV)
// the distance between the faulting address and the stack pointer.
std::uint32_t exceptionCodeForSignal (int signalNumber, int signalCode,
                                      std::uintptr_t faultAddress, std::uintptr_t stackPointer) noexcept;

// Instruction addresses of the current thread's stack, innermost first,
// starting at the faulting instruction when called from the fault handler.
// At most maxFrames are written; returns how many.
int captureStackFrames (const FatalFault& fault, std::uintptr_t* frames, int maxFrames) noexcept;

// Name (mangled) of the function that holds the address: from this module's
// full symbol table when its file has one (read at install), else from the
// dynamic symbol table of whichever module holds it; nullptr when neither
// names it.
const char* findSymbolName (std::uintptr_t address) noexcept;

} // namespace Vorq::Platform
