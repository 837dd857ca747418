#include "alloc_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tvo::testing {
namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::size_t> g_largest{0};

void note(std::size_t n) {
  if (!g_armed.load(std::memory_order_relaxed)) return;
  std::size_t cur = g_largest.load(std::memory_order_relaxed);
  while (n > cur && !g_largest.compare_exchange_weak(cur, n, std::memory_order_relaxed)) {
  }
}

}  // namespace

AllocProbe::AllocProbe() {
  g_largest = 0;
  g_armed = true;
}
AllocProbe::~AllocProbe() { g_armed = false; }
std::size_t AllocProbe::largest() const { return g_largest.load(); }

}  // namespace tvo::testing

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer its allocator reports every allocation (malloc and new alike) to a hook, and
// its own operator new stays in place.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
void on_malloc(const volatile void*, std::size_t n) { tvo::testing::note(n); }
void on_free(const volatile void*) {}
[[maybe_unused]] const int g_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}  // namespace
#else
// Elsewhere the global operator new is replaced by one that reports and forwards to malloc.
void* operator new(std::size_t n) {
  tvo::testing::note(n);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
