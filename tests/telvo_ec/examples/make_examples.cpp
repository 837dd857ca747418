// Writes the bundled example files into a folder:      telvo_ec_make_examples FOLDER
// or one large event for the memory bench:              telvo_ec_make_examples --large FOLDER [CHANNELS
// SAMPLES] The large event's inflated payload size goes to standard output as "payload_bytes N".
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "telvo_ec/example_records.h"

namespace {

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
    std::cerr << "usage: telvo_ec_make_examples FOLDER | --large FOLDER [CHANNELS SAMPLES]\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
