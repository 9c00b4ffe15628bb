// The replaced allocation functions: malloc underneath, one count per allocation.
#include "tools/bench/alloc_count.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
// Atomic because several threads may allocate at once; relaxed order is enough, as no other data
// is published through the count.
std::atomic<std::uint64_t> g_allocations{0};

// An align of 0 selects plain malloc. Failure ends the process, so callers, the nothrow forms
// included, never receive null.
void* counted(std::size_t n, std::size_t align = 0) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be mistaken for running out of memory.
  if (n == 0) n = 1;
  // aligned_alloc is given a size that is a multiple of the alignment: 100 bytes at 64 become (100
  // + 63) / 64 * 64 = 128.
  void* p = align ? std::aligned_alloc(align, (n + align - 1) / align * align) : std::malloc(n);
  if (!p) {
    std::fputs("bench: out of memory\n", stderr);
    std::abort();
  }
  return p;
}
}  // namespace

// Frees don't lower the total, so the cost of a stretch of code is the difference between two
// readings.
std::uint64_t bench::allocations() { return g_allocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted(n, static_cast<std::size_t>(a));
}
// Memory from both malloc and aligned_alloc goes back through free, which also accepts null, so
// every delete form can ignore its size and alignment. Replacing new without these would leave the
// pairing to the library's own delete.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
