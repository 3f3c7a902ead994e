// The last hardware fault each thread met, kept from the first moment the
// system reports it, for the signal hook.
//
// The runtime turns an access violation, an illegal instruction or a divide
// fault into SIGSEGV, SIGILL or SIGFPE, and its signal handler would find
// the fault's record and context through the runtime's own slot; under Wine
// that slot is empty. A vectored handler of ours sees every exception first,
// so it keeps a copy per thread, and the signal hook takes it back.
//
// The copies live in a fixed table claimed per thread: keeping one takes no
// lock, no heap and no call into a library, since it happens inside the
// fault's dispatch, when the heap or a lock may be what broke. A thread
// holds its slot until it takes its fault back (answered or not); with
// every slot held, a further thread keeps nothing.
#pragma once

#include <windows.h>

namespace tessary_error_sdk {

// The signal the runtime raises for a structured-exception code (SIGSEGV,
// SIGILL, SIGFPE), or 0 for a code it passes on.
int SignalForException(DWORD code) noexcept;

// Keeps a copy of `exception` for the calling thread when its code is one
// the runtime turns into a signal; others are ignored.
void KeepFault(const EXCEPTION_POINTERS& exception) noexcept;

// The calling thread's kept fault, if the runtime raises `signal_number` for
// it and its dispatch may still be under way (the fault's stack pointer lies
// in this thread's stack above the caller's frame); forgotten once taken.
// So a fault that a handler repaired deeper in the stack is not answered
// for a signal raised later by hand; one repaired higher up than the later
// signal's frame cannot be told apart.
bool TakeKeptFault(int signal_number, EXCEPTION_RECORD* record, CONTEXT* context) noexcept;

}  // namespace tessary_error_sdk
