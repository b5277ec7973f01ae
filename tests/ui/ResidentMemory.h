#pragma once

#include <cstddef>

// The resident set size of this process, in bytes.
std::size_t ResidentBytes();
