// How an entry point of the plug-in is declared: C linkage, visible from the library,
// and the Windows standard calling convention (the callee removes the arguments) where
// there is one.
#pragma once
#include "platform/win32.h"

#if defined(_WIN32)
#define VRL_EXPORT extern "C"
#define VRL_CALL __stdcall
#else
#define VRL_EXPORT extern "C" __attribute__((visibility("default")))
#define VRL_CALL
#endif
