#pragma once

#include <cstdint>

#include "UInt128.h"

// The square root of a radicand in [2^126, 2^128), a 64-bit integer rounded
// to nearest, from a candidate near it; a candidate below 2^63 has wrapped
// round past 2^64 - 1. Both software square roots end here where their
// estimate cannot decide.
[[gnu::cold, gnu::noinline]] inline std::uint64_t RoundedIntegerRoot(UInt128 radicand, std::uint64_t root)
{
    if (root < std::uint64_t(1) << 63)
        root = UINT64_MAX;
    while (UInt128(root) * root > radicand)
        --root;
    while (root != UINT64_MAX && UInt128(root + 1) * (root + 1) <= radicand)
        ++root;
    // An exact half is impossible: round up when the radicand is past
    // (root + 1/2)^2. The radicand stays below (2^64 - 1/2)^2, so the rounded
    // root still has 64 bits.
    return root + ((radicand - UInt128(root) * root) > root);
}
