// Writes the seed files of the fuzz target into the folder given: one filled record of every class, raw,
// and the event and the unit compressed as well.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tvo/record_samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, const tvo::Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  for (const auto& rec : tvo::test::sample_of_every_class()) {
    write(rec->class_name() + ".raw", rec->write_blob(false));
    if (rec->class_name() == "event" || rec->class_name() == "tvu")
      write(rec->class_name() + ".z", rec->write_blob(true));
  }
  return 0;
}
