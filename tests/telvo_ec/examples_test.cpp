// The bundled example files: the library still writes them byte for byte, and the README's demo
// commands convert them.
#include <gtest/gtest.h>

#include "telvo_ec/converter_fixture.h"
#include "telvo_ec/example_records.h"
#include "tvo/factory.h"

namespace test_support {
namespace {

const std::filesystem::path kExamples = std::filesystem::path(TVO_TEST_SOURCE_DIR) / "examples";

// Each file as the library writes its record again, uncompressed, so another zlib's bytes still compare.
Tree records(const std::filesystem::path& folder) {
  Tree out;
  for (const auto& [name, bytes] : read_tree(folder)) {
    const auto record =
        tvo::read_blob(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const tvo::Bytes blob = record->write_blob(false);
    out[name] = std::string(blob.begin(), blob.end());
  }
  return out;
}

TEST(Examples, AreWhatTheLibraryWrites) {
  TempDir dir;
  write_examples(dir.path());
  // Regenerate with: build/tests/telvo_ec_make_examples examples
  EXPECT_EQ(records(kExamples), records(dir.path()));
}

using Demo = ConverterTest;

// The two commands of scripts/demo, run over a copy of the examples.
TEST_F(Demo, ConvertsTheExamples) {
  std::filesystem::copy(kExamples, work_ / "examples");
  EXPECT_EQ(run({"examples/2024-03-06-12-34-56-789.event", "out", "--confs", "--diag"}).status, 0);
  EXPECT_EQ(run({"-t", "acqdata", "examples/2024-03-06-12-40-00-000.acqdata", "out"}).status, 0);
  Tree names;
  for (const auto& [name, content] : tree("out")) names[name] = content.empty() ? "" : "*";
  EXPECT_EQ(names, (Tree{{"2024-03-06-12-34-56-789/", ""},
                         {"2024-03-06-12-34-56-789/acqdata.tsv", "*"},
                         {"2024-03-06-12-34-56-789/confs/", ""},
                         {"2024-03-06-12-34-56-789/confs/speed_main.conf", "*"},
                         {"2024-03-06-12-34-56-789/confs/vehicle_main.conf", "*"},
                         {"2024-03-06-12-34-56-789/confs/weigh_main.conf", "*"},
                         {"2024-03-06-12-34-56-789/diag_a.tsv", "*"},
                         {"2024-03-06-12-34-56-789/vehicle_0.tsv", "*"},
                         {"2024-03-06-12-34-56-789/vehicle_1.tsv", "*"},
                         {"2024-03-06-12-40-00-000.tsv", "*"}}));
}

}  // namespace
}  // namespace test_support
