// Writes the bundled example files into the folder given: telvo_ec_make_examples examples
#include <exception>
#include <iostream>

#include "telvo_ec/example_records.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "telvo_ec_make_examples") << " FOLDER\n";
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    for (const auto& path : test_support::write_examples(argv[1])) std::cout << path.string() << '\n';
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
