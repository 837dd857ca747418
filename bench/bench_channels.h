#pragma once
// Shared by the channel-table benchmarks: strain-like test channels and a complete write().
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

// An offset, a slow wave and noise per channel; every eighth channel near zero.
inline std::vector<std::vector<float>> strain_channels(int channels, int samples) {
  std::mt19937 rng(42);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<std::vector<float>> ch(channels, std::vector<float>(samples));
  for (int c = 0; c < channels; ++c) {
    const float scale = c % 8 == 7 ? 0.001f : 10.0f * static_cast<float>(c + 1);
    for (int k = 0; k < samples; ++k)
      ch[c][k] = scale * (0.3f + std::sin(static_cast<float>(k) * 0.001f) + 0.05f * noise(rng));
  }
  return ch;
}

inline void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) throw std::runtime_error("write failed");
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// memcpy and write() of the same bytes as a formatter would make them: source copied in row-sized pieces
// into the block, which is written whenever less than row_max is left in it.
inline void copy_and_write(int fd, const std::vector<char>& source, std::size_t row, std::vector<char>& block,
                           std::size_t row_max) {
  char* const begin = block.data();
  char* p = begin;
  for (std::size_t off = 0; off < source.size(); off += row) {
    if (static_cast<std::size_t>(begin + block.size() - p) < row_max) {
      write_all(fd, begin, static_cast<std::size_t>(p - begin));
      p = begin;
    }
    const std::size_t n = std::min(row, source.size() - off);
    std::memcpy(p, source.data() + off, n);
    p += n;
  }
  write_all(fd, begin, static_cast<std::size_t>(p - begin));
}

}  // namespace bench
