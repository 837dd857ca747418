#pragma once
// Records written field by field in the layout of an older class version, as the weighing software's
// writers of that version stored them.
#include <cstdint>

#include "record_samples.h"
#include "record_test_util.h"

namespace tvo::test {

// A nested vehicle with one axle: speed 25.6, subclass 113, groups "1", flags 128, RCS 2.0 (in the
// vehicle below 23, in the axle from 23), site "A9" from 22, tzbias 7200 from 47, misc "m" from 57.
inline void write_vehicle_at(OutputCDR& o, std::uint32_t cv) {
  write_nested(o, cv, [&] {
    o.write_timestamp(sample_time());
    o.write_float(25.6f);
    o.write_ulong(113);
    o.write_ulong(1);  // one axle
    write_nested(o, cv, [&] {
      for (float f : {10.0f, 4.0f, 5.0f}) o.write_float(f);
      if (cv >= 23)
        for (float f : {0.0f, 0.05f, 2.0f}) o.write_float(f);
    });
    o.write_string("1");
    o.write_ulong(1);    // lane
    o.write_ulong(0);    // axle_distance
    o.write_ulong(128);  // flags
    if (cv < 23) o.write_float(2.0f);
    o.write_timestamp(sample_time());
    if (cv >= 15) o.write_float(12.0f);
    if (cv >= 22) {
      o.write_ulong(0);
      o.write_string("A9");
    }
    if (cv >= 27) o.write_ulong(0);
    if (cv >= 43) {
      o.write_ulong(2);
      o.write_string("11");
      o.write_float(0.0f);
      o.write_float(0.0f);
      o.write_string("");
      o.write_ulong(0);
      o.write_ulong(0);
    }
    if (cv >= 44) {
      o.write_ulong(0);
      o.write_float(0.0f);
      o.write_float(0.0f);
    }
    if (cv >= 45) {
      o.write_ulong(0);
      o.write_string("");
    }
    if (cv >= 46) o.write_float(0.0f);
    if (cv >= 47) o.write_long(7200);
    if (cv >= 50) o.write_float(0.0f);
    if (cv >= 54) o.write_ulong(0);
    if (cv >= 55) o.write_string("");
    if (cv >= 56) o.write_ulong(0);
    if (cv >= 57) o.write_string("m");
  });
}

}  // namespace tvo::test
