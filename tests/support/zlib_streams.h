#pragma once
// zlib streams that are cheap to make however much they inflate to.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace test_support {

// The start of a zlib stream of `mebibytes` MiB of zero bytes, without its end: after a full flush every
// MiB of zeros compresses to the same bytes, so one block is repeated instead of compressed again.
inline std::vector<std::uint8_t> endless_zeros(std::size_t mebibytes) {
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  const std::vector<std::uint8_t> zeros(1 << 20);
  std::vector<std::uint8_t> block(compressBound(static_cast<uLong>(zeros.size())));
  auto flush_block = [&]() {
    zs.next_in = const_cast<Bytef*>(zeros.data());
    zs.avail_in = static_cast<uInt>(zeros.size());
    zs.next_out = block.data();
    zs.avail_out = static_cast<uInt>(block.size());
    if (deflate(&zs, Z_FULL_FLUSH) != Z_OK) throw std::runtime_error("deflate");
    return std::vector<std::uint8_t>(block.data(), zs.next_out);
  };
  std::vector<std::uint8_t> out = flush_block();
  const std::vector<std::uint8_t> repeat = flush_block();
  deflateEnd(&zs);
  out.reserve(out.size() + (mebibytes - 1) * repeat.size());
  for (std::size_t i = 1; i < mebibytes; ++i) out.insert(out.end(), repeat.begin(), repeat.end());
  return out;
}

}  // namespace test_support
