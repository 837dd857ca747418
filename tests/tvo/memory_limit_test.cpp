// Memory taken by reading: what the reader counts against what the heap really holds, the limit on a
// record tree, and the limit on an inflated payload.
#include <gtest/gtest.h>

#include <string>

#include "alloc_probe.h"
#include "record_samples.h"
#include "record_test_util.h"
#include "support/zlib_streams.h"
#include "tvo/base.h"
#include "tvo/errors.h"
#include "tvo/factory.h"

namespace tvo {
namespace {

using test::hex;

// Reads the payload of blob into a fresh record of its class; the bytes the reader counted and the most
// the heap held meanwhile.
struct Taken {
  std::uint64_t counted = 0;
  std::size_t held = 0;
};

Taken read_counted(const Bytes& blob) {
  ByteStream outer = ByteStream::view(blob);
  const Packed_Object po(outer);
  std::unique_ptr<Object> rec = _produce(po.class_name);
  ByteStream payload = ByteStream::view(po.buf);
  InputCDR icdr(payload);
  Taken t;
  {
    testing::AllocProbe probe;
    icdr.read_timestamp();
    rec->demarshal(icdr, po.class_version);
    t.held = probe.peak_held();
  }
  t.counted = icdr.memory_used();
  return t;
}

// Long texts everywhere, so that strings leave their inline buffer.
std::unique_ptr<Event> wordy_event() {
  auto ev = test::sample_event(3, 300, 12, 5);
  for (auto& v : ev->weighed_vehicles) {
    v->site = std::string(40, 's');
    v->otherxml = {std::string(100, 'x'), std::string(20, 'y'), ""};
    v->stage_trace = {1, 2, 3, 4, 5, 6, 7};
  }
  for (int i = 0; i < 50; ++i) ev->comment.insert_or_assign("comment number " + std::to_string(i), std::string(30, 'c'));
  return ev;
}

TEST(CountedMemory, CoversWhatTheRecordsTake) {
  std::vector<std::unique_ptr<Object>> records = test::sample_of_every_class();
  records.push_back(wordy_event());
  records.push_back(test::sample_tvu());
  for (const auto& rec : records) {
    SCOPED_TRACE(rec->class_name());
    const Taken t = read_counted(rec->write_blob());
    EXPECT_GE(t.counted, t.held);
    // Generous, but not wildly: a count far above the heap would refuse real files.
    EXPECT_LE(t.counted, 2 * t.held + 4096);
  }
}

// An event of class version 41 (no byte counts) whose module trace claims n items of 16 bytes each, two
// empty strings and a time stamp, all present; nothing follows the trace.
Bytes tiny_trace_event(std::uint32_t n, bool compress) {
  ByteStream s;
  OutputCDR o(s);
  o.write_timestamp(test::sample_time());
  o.write_ulong(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    o.write_string("");
    o.write_string("");
    o.write_timestamp(test::sample_time());
  }
  Packed_Object po(Event{});
  po.class_version = 41;
  po.buf = s.take();
  po.buflen = static_cast<std::uint32_t>(po.buf.size());
  ByteStream env;
  OutputCDR eo(env);
  po.marshal(eo, compress);
  return env.take();
}

bool mentions_memory(const ReadError& e) { return std::string(e.what()).find("bytes of memory") != std::string::npos; }

TEST(MemoryLimit, TinyRecordsPastTheLimitFailTheRead) {
  // 100,000 items: 1.6 MB of payload, some 18 MB of records.
  const Bytes blob = tiny_trace_event(100000, true);
  ASSERT_LT(blob.size(), 100000u);
  constexpr std::uint64_t kLimit = 4 << 20;
  std::size_t held = 0;
  {
    testing::AllocProbe probe;
    try {
      read_blob(blob, kLimit);
      ADD_FAILURE() << "no error";
    } catch (const ReadError& e) {
      EXPECT_TRUE(mentions_memory(e)) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::to_string(kLimit)), std::string::npos) << e.what();
    }
    held = probe.peak_held();
  }
  // The inflated payload and the records up to the limit.
  EXPECT_LT(held, 1600016 + kLimit + (1 << 20));

  // Under the limit the same data reads on, to the end of the data.
  try {
    read_blob(blob, 64 << 20);
    ADD_FAILURE() << "no error";
  } catch (const ReadError& e) {
    EXPECT_FALSE(mentions_memory(e)) << e.what();
  }
}

TEST(MemoryLimit, DefaultFollowsThePayload) {
  // A million items: 16 MB of payload would make 180 MB of records, past 2 x 16 MB + 32 MiB.
  const Bytes blob = tiny_trace_event(1000000, true);
  constexpr std::uint64_t kPayload = 8 + 4 + 16 * 1000000;
  std::size_t held = 0;
  {
    testing::AllocProbe probe;
    try {
      read_blob(blob);
      ADD_FAILURE() << "no error";
    } catch (const ReadError& e) {
      EXPECT_TRUE(mentions_memory(e)) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::to_string(record_memory_limit(kPayload))), std::string::npos)
          << e.what();
    }
    held = probe.peak_held();
  }
  EXPECT_LT(held, kPayload + record_memory_limit(kPayload) + (1 << 20));
  EXPECT_EQ(record_memory_limit(kPayload), 2 * kPayload + (32u << 20));
}

TEST(MemoryLimit, ReachesTheMembersOfUnits) {
  // A unit of 20,000 empty float vectors at class version 3: 24 bytes each in the stream.
  ByteStream s;
  OutputCDR o(s);
  o.write_timestamp(test::sample_time());
  o.write_ulong(1);
  o.write_string("data");
  o.write_ulong(20000);
  for (int i = 0; i < 20000; ++i) {
    o.write_string(Vector_Of_Float::Class_Name());
    o.write_ulong(0);
  }
  Packed_Object po(TVU{});
  po.class_version = 3;
  po.buf = s.take();
  po.buflen = static_cast<std::uint32_t>(po.buf.size());
  EXPECT_THROW(
      {
        try {
          _produce(po, 1 << 20);
        } catch (const ReadError& e) {
          EXPECT_TRUE(mentions_memory(e)) << e.what();
          throw;
        }
      },
      ReadError);
}

TEST(MemoryLimit, ReachesTheEnvelopesTrace) {
  // Two million empty trace texts: 8 MB of envelope that would take 64 MB as texts.
  Vector_Of_Float rec;
  Packed_Object po(rec);
  po.tcp_trace.assign(2000000, std::string());
  ByteStream s;
  OutputCDR o(s);
  po.marshal(o);
  const Bytes blob = s.take();
  EXPECT_THROW(
      {
        try {
          read_blob(blob);
        } catch (const ReadError& e) {
          EXPECT_TRUE(mentions_memory(e)) << e.what();
          throw;
        }
      },
      ReadError);
}

using test_support::endless_zeros;

TEST(Inflation, StopsPastTheLargestRawSize) {
  // 4 GiB and one MiB of zeros, from some 4 MB of compressed data, with the largest raw size stored.
  const Bytes z = endless_zeros(4097);
  std::size_t held = 0;
  {
    testing::AllocProbe probe;
    test::expect_error<DecompressionError>(
        [&] { zlib_decompress(z, 0xFFFFFFFF); },
        "Error while decompressing data: the payload inflates to more than 4294967295 bytes");
    held = probe.peak_held();
  }
  EXPECT_LT(held, 1u << 20);
}

TEST(Inflation, StopsPastTheGivenSizeWhateverTheStoredSize) {
  const Bytes z = endless_zeros(8);
  for (const std::size_t hint : {std::size_t{0}, std::size_t{1000}, std::size_t{3} << 20, std::size_t{100} << 20}) {
    SCOPED_TRACE(hint);
    std::size_t held = 0;
    {
      testing::AllocProbe probe;
      test::expect_error<DecompressionError>(
          [&] { zlib_decompress(z, hint, 4u << 20); },
          "Error while decompressing data: the payload inflates to more than 4194304 bytes");
      held = probe.peak_held();
    }
    // At most the stored size, where it is believed, and the inflater's own buffers.
    EXPECT_LT(held, (hint < (4u << 20) ? hint : 0) + (1u << 20));
  }
}

TEST(Inflation, TakesThePayloadsOwnSizeWhateverTheStoredSize) {
  Bytes raw(300000);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 7 % 251);
  const Bytes z = zlib_compress(raw);
  for (const std::size_t hint : {std::size_t{0}, std::size_t{1}, raw.size() - 1, raw.size(), raw.size() + 1,
                                 std::size_t{40} << 20, std::size_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(hint);
    std::size_t held = 0;
    Bytes out;
    {
      testing::AllocProbe probe;
      out = zlib_decompress(z, hint);
      held = probe.peak_held();
    }
    EXPECT_EQ(out, raw);
    // A stored size beyond what the data can be is not believed.
    if (hint <= (32u << 20)) {
      EXPECT_LE(held, hint + raw.size() + (300u << 10));
    } else {
      EXPECT_LE(held, raw.size() + (300u << 10));
    }
  }
}

TEST(Inflation, FailuresOfTheStream) {
  const Bytes z = zlib_compress(hex("01 02 03 04 05 06 07 08"));
  for (const std::size_t hint : {std::size_t{0}, std::size_t{8}, std::size_t{100}}) {
    SCOPED_TRACE(hint);
    test::expect_error<DecompressionError>(
        [&] { zlib_decompress(std::span(z).first(z.size() - 1), hint); },
        "Error -5 while decompressing data: incomplete or truncated stream");
    test::expect_error<DecompressionError>([&] { zlib_decompress(hex("01 02 03 04"), hint); },
                                           "Error -3 while decompressing data: incorrect header check");
    test::expect_error<DecompressionError>([&] { zlib_decompress({}, hint); },
                                           "Error -5 while decompressing data: incomplete or truncated stream");
  }
  EXPECT_EQ(zlib_decompress(zlib_compress({}), 0), Bytes{});
}

}  // namespace
}  // namespace tvo
