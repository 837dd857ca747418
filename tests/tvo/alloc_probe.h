#pragma once
// Watches the heap while a probe is alive: the largest single allocation made in its lifetime. Lets a test
// show that a count read from the data reserves nothing before the data is there.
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
};

}  // namespace tvo::testing
