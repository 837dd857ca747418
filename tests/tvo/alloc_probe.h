#pragma once
// Watches the heap while a probe is alive: the largest single allocation made in its lifetime, and the
// most bytes held at once. Lets a test show that a count read from the data reserves nothing before the
// data is there, and that what the reader counts covers what it takes.
#include <cstddef>

namespace tvo::testing {

class AllocProbe {
 public:
  AllocProbe();
  ~AllocProbe();
  AllocProbe(const AllocProbe&) = delete;
  AllocProbe& operator=(const AllocProbe&) = delete;
  // Largest single request, in bytes, since the probe was made.
  std::size_t largest() const;
  // Most bytes held at once by blocks allocated since the probe was made.
  std::size_t peak_held() const;
};

}  // namespace tvo::testing
