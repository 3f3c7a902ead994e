// Keeps a function out of line, for code whose frames must show in a stack:
// a capture that starts in its own frame, a fault named by its function.
#pragma once

#if defined(_MSC_VER)
#define TESSARY_NOINLINE __declspec(noinline)
#else
#define TESSARY_NOINLINE __attribute__((noinline))
#endif
