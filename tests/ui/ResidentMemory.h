#pragma once

#include <cstddef>

// The resident set size of this process, in bytes; 0 where it cannot be read.
std::size_t ResidentBytes();
