// read_blob of any bytes: a record or a library error, never a crash, a hang, undefined behaviour or a
// foreign exception. A record that was read must also name itself and survive writing: what it writes
// reads back as a record that writes the same payload again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tvo/base.h"
#include "tvo/errors.h"
#include "tvo/factory.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "read_blob_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<tvo::Object> rec;
  try {
    rec = tvo::read_blob({data, size});
  } catch (const tvo::Error&) {
    return 0;
  }
  if (!rec) fail("read_blob returned no record");
  try {
    (void)rec->object_filename();
  } catch (const tvo::Error&) {
  }
  // Values read may not fit the writer (a time stamp beyond 2106, say): then there is nothing to compare.
  tvo::Bytes first;
  try {
    first = tvo::Packed_Object(*rec).buf;
  } catch (const tvo::Error&) {
    return 0;
  }
  tvo::Bytes blob = rec->write_blob();
  std::unique_ptr<tvo::Object> again;
  try {
    again = tvo::read_blob(blob);
  } catch (const tvo::Error& e) {
    std::fprintf(stderr, "%s: %s\n", e.kind(), e.what());
    fail("a written record does not read back");
  }
  if (again->class_name() != rec->class_name()) fail("a written record reads back as another class");
  if (tvo::Packed_Object(*again).buf != first) fail("a record read back writes another payload");
  return 0;
}
