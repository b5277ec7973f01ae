#pragma once

#include "ErrorFree.h"

// A build for the baseline x86-64 processor may not use the fused multiply-add,
// though most x86-64 processors since 2013 have it. There the loops that
// step the orbit are built twice, once for those processors, and the
// processor's own answer picks one at run time.
#if defined(__x86_64__) && !defined(__FP_FAST_FMA)
#define SALTINO_FMA_AT_RUN_TIME 1

inline bool ProcessorHasFma()
{
    static const bool has = __builtin_cpu_supports("fma");
    return has;
}
#else
#define SALTINO_FMA_AT_RUN_TIME 0
#endif

// Whether the processor the code runs on does the fused multiply-add.
inline bool FmaAvailable()
{
#if SALTINO_FMA_AT_RUN_TIME
    return ProcessorHasFma();
#else
    return ErrorFree::HardwareFma;
#endif
}
