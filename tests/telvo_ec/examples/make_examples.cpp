// Writes the bundled example files into a folder:      telvo_ec_make_examples FOLDER
// or one large event for the memory bench:              telvo_ec_make_examples --large FOLDER [CHANNELS
// SAMPLES] The large event's inflated payload size goes to standard output as "payload_bytes N".
// or crafted events for the memory bench:               telvo_ec_make_examples --hostile FOLDER
// One line per file goes to standard output: "NAME LIMIT_BYTES", the most that reading it may take.
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "support/zlib_streams.h"
#include "telvo_ec/example_records.h"
#include "tvo/base.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// The bound for a file whose payload inflates to that many bytes.
std::uint64_t bound(std::uint64_t payload) { return 4 * payload + 64 * kMiB; }

void write_bytes(const std::filesystem::path& path, const tvo::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// An event envelope around a hand-made payload; compressed unless the payload already is (zbuflen set).
tvo::Bytes event_envelope(tvo::Bytes payload, std::uint32_t class_version, std::uint32_t zbuflen = 0,
                          std::uint32_t buflen = 0) {
  tvo::Packed_Object po(tvo::Event{});
  po.class_version = class_version;
  po.buflen = zbuflen ? buflen : static_cast<std::uint32_t>(payload.size());
  po.zbuflen = zbuflen;
  po.buf = std::move(payload);
  tvo::ByteStream s;
  tvo::OutputCDR o(s);
  po.marshal(o, true);
  return s.take();
}

// An event of class version 41, which has no byte counts, whose module trace holds n items of 16 bytes:
// two empty strings and a time stamp. Nothing follows the trace.
tvo::Bytes tiny_trace(std::uint32_t n) {
  tvo::ByteStream s;
  tvo::OutputCDR o(s);
  const tvo::DateTime t = tvo::DateTime::from_civil(2024, 3, 6, 12, 0, 0, 0);
  o.write_timestamp(t);
  o.write_ulong(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    o.write_string("");
    o.write_string("");
    o.write_timestamp(t);
  }
  return s.take();
}

void write_hostile(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  auto report = [&](const std::string& name, const tvo::Bytes& bytes, std::uint64_t limit) {
    write_bytes(folder / name, bytes);
    std::cout << name << ' ' << limit << '\n';
  };
  // Module traces of tiny items: about 65 kB and 1 MB of file.
  for (const auto& [name, n] : {std::pair<std::string, std::uint32_t>{"trace_4m.event", 4000000},
                                {"trace_60m.event", 60000000}}) {
    tvo::Bytes payload = tiny_trace(n);
    const std::uint64_t size = payload.size();
    report(name, event_envelope(std::move(payload), 41), bound(size));
  }
  // Ten million empty texts in a vehicle, and five million time-trace stages: 4 bytes each in the stream.
  {
    auto event = test_support::example_event();
    event->weighed_vehicles.front()->otherxml.assign(10000000, std::string());
    const tvo::Packed_Object po(*event);
    report("texts.event", event->write_blob(true), bound(po.buf.size()));
  }
  {
    auto event = test_support::example_event();
    for (std::uint32_t i = 0; i < 5000000; ++i) event->stage_trace.insert(event->stage_trace.end(), i);
    const tvo::Packed_Object po(*event);
    report("stages.event", event->write_blob(true), bound(po.buf.size()));
  }
  // 5 GiB of zeros from 5 MB of file: refused once 4 GiB are passed. The payload never exists, so the bound
  // is the file's own: with the stored raw size believed (the most a raw size is believed for) and not.
  {
    const tvo::Bytes z = test_support::endless_zeros(5 * 1024);
    const auto zlen = static_cast<std::uint32_t>(z.size());
    const tvo::Bytes believed = event_envelope(z, 57, zlen, static_cast<std::uint32_t>(2 * z.size() + 32 * kMiB));
    report("bomb_believed.event", believed, bound(believed.size()));
    const tvo::Bytes doubted = event_envelope(z, 57, zlen, 0xFFFFFFFFu);
    report("bomb.event", doubted, bound(doubted.size()));
  }
  // A small event whose stored raw size is the most that is believed.
  {
    const auto event = test_support::example_event();
    tvo::Packed_Object po(*event);
    const std::uint64_t size = po.buf.size();
    tvo::Bytes z = tvo::zlib_compress(po.buf);
    const auto zlen = static_cast<std::uint32_t>(z.size());
    report("false_size.event", event_envelope(std::move(z), 57, zlen, static_cast<std::uint32_t>(2 * zlen + 32 * kMiB)),
           bound(size));
  }
}

// Samples that compress about as badly as measured ones.
std::unique_ptr<tvo::Event> large_event(int channels, int samples) {
  auto event = test_support::example_event();
  std::vector<std::unique_ptr<tvo::ACQ_Analogue_Data>> a;
  std::uint32_t state = 12345;
  for (int c = 0; c < channels; ++c) {
    std::vector<float> data(static_cast<std::size_t>(samples));
    for (float& f : data) {
      state = state * 1664525u + 1013904223u;
      f = static_cast<float>(state >> 8) / 65536.0f - 128.0f;
    }
    a.push_back(test_support::channel("C" + std::to_string(c + 1), std::move(data)));
  }
  event->acqdata.a = std::move(a);
  event->acqdata.number_of_samples = static_cast<std::uint32_t>(samples);
  return event;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] != "--large") {
      std::filesystem::create_directories(args[0]);
      for (const auto& path : test_support::write_examples(args[0])) std::cout << path.string() << '\n';
      return 0;
    }
    if ((args.size() == 2 || args.size() == 4) && args[0] == "--large") {
      const int channels = args.size() == 4 ? std::stoi(args[2]) : 32;
      const int samples = args.size() == 4 ? std::stoi(args[3]) : 61440;
      const auto event = large_event(channels, samples);
      std::filesystem::create_directories(args[1]);
      const auto path = std::filesystem::path(args[1]) / event->object_filename();
      event->write_file(path);
      std::cout << "payload_bytes " << tvo::Packed_Object(*event).buf.size() << '\n';
      return 0;
    }
    if (args.size() == 2 && args[0] == "--hostile") {
      write_hostile(args[1]);
      return 0;
    }
    std::cerr << "usage: telvo_ec_make_examples FOLDER | --large FOLDER [CHANNELS SAMPLES] | --hostile FOLDER\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
