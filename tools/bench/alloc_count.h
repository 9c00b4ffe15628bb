// A counting global operator new for the bench programs: every allocation of the process goes through it.
// Link alloc_count.cpp into a program to replace the allocator there.
#pragma once
#include <cstdint>

namespace bench {

// Allocations made by the process so far.
std::uint64_t allocations();

}  // namespace bench
