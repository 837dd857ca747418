/*
 * Takes a minimal record with a number, a text and a float vector through a blob and back, once
 * plain and once compressed.
 */
#include <gtest/gtest.h>

#include "tvo/base.h"
#include "tvo/mdm.h"

namespace tvo {
namespace {

class Thing final : public Record<Thing> {
 public:
  static std::string Class_Name() { return "thing"; }
  Thing() { clear(); }
  std::uint32_t a = 0;
  std::string s;
  FloatVector v;
  // The defaults differ from what the test sets, so fields that were not read back would show.
  void clear() override {
    a = 7;
    s = "x";
    v.clear();
  }
  // Reads in the order derived_marshal writes; the fields carry no names, so both must change
  // together.
  void derived_demarshal(InputCDR& icdr, std::uint32_t) override {
    a = icdr.read_ulong();
    s = icdr.read_string();
    v = icdr.read_vector_of_float();
  }
  void derived_marshal(OutputCDR& ocdr) const override {
    ocdr.write_ulong(a);
    ocdr.write_string(s);
    ocdr.write_vector_of_float(v);
  }
};

TEST(Smoke, BlobRoundTrip) {
  for (bool compress : {false, true}) {
    Thing t;
    t.a = 42;
    t.s = "hello";
    t.v = {1.5f, -2.0f};
    Bytes blob = t.write_blob(compress);
    auto back = Thing::from_blob(blob);
    EXPECT_EQ(back->a, 42u);
    EXPECT_EQ(back->s, "hello");
    EXPECT_EQ(back->v, t.v);
    EXPECT_EQ(back->tmstmp, t.tmstmp);
    EXPECT_EQ(back->source_filepath, std::string());
    EXPECT_EQ(back->source_class_version, 57u);
  }
}

}  // namespace
}  // namespace tvo
