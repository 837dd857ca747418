#include "alloc_probe.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace tvo::testing {
namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::size_t> g_largest{0};
// Held bytes may go below zero when blocks from before the probe are freed.
std::atomic<long long> g_held{0};
std::atomic<long long> g_peak{0};

void raise_to(std::atomic<std::size_t>& a, std::size_t n) {
  std::size_t cur = a.load(std::memory_order_relaxed);
  while (n > cur && !a.compare_exchange_weak(cur, n, std::memory_order_relaxed)) {
  }
}

void note(std::size_t n) {
  if (!g_armed.load(std::memory_order_relaxed)) return;
  raise_to(g_largest, n);
}

// A block of n bytes taken (block_size) or given back.
void held(long long n) {
  if (!g_armed.load(std::memory_order_relaxed)) return;
  const long long now = g_held.fetch_add(n, std::memory_order_relaxed) + n;
  long long cur = g_peak.load(std::memory_order_relaxed);
  while (now > cur && !g_peak.compare_exchange_weak(cur, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

AllocProbe::AllocProbe() {
  g_largest = 0;
  g_held = 0;
  g_peak = 0;
  g_armed = true;
}
AllocProbe::~AllocProbe() { g_armed = false; }
std::size_t AllocProbe::largest() const { return g_largest.load(); }
std::size_t AllocProbe::peak_held() const { return static_cast<std::size_t>(g_peak.load()); }

}  // namespace tvo::testing

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer its allocator reports every allocation (malloc and new alike) to a hook, and
// its own operator new stays in place.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
namespace {
void on_malloc(const volatile void*, std::size_t n) {
  tvo::testing::note(n);
  tvo::testing::held(static_cast<long long>(n));
}
void on_free(const volatile void* p) {
  if (p) tvo::testing::held(-static_cast<long long>(__sanitizer_get_allocated_size(p)));
}
[[maybe_unused]] const int g_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}  // namespace
#else
// Elsewhere the global operator new is replaced by one that reports and forwards to malloc.
// A block's share of the heap: what it can hold and the allocator's header.
long long block_size(void* p) { return static_cast<long long>(malloc_usable_size(p) + sizeof(std::size_t)); }
void* operator new(std::size_t n) {
  tvo::testing::note(n);
  if (void* p = std::malloc(n ? n : 1)) {
    tvo::testing::held(block_size(p));
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept {
  if (p) tvo::testing::held(-block_size(p));
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
#endif
