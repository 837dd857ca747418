// CDR streams: primitives, counters and alignment, sequences, sets, pairs, intervals and maps.
#include "tvo/ace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "alloc_probe.h"
#include "cdr_test_support.h"
#include "tvo/constants.h"
#include "tvo/errors.h"

namespace tvo {
namespace {

using testing::hex;
using testing::norm;
using testing::Reader;
using testing::to_hex;
using testing::Writer;

// Builds a time from calendar parts; parts left out are zero, so at(1900, 1, 1) is midnight.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
  return DateTime::from_civil(y, mo, d, h, mi, s, us);
}

// ---- writers of single values -----------------------------------------------------------------------

struct WriteCase {
  // A row of the golden tests: write runs on a new writer at position 0, and bytes is the complete
  // stream expected, as hex. The spacing is free, because the test passes it through norm() before
  // comparing; that is what lets the literals be split by field.
  const char* name;
  std::function<void(OutputCDR&)> write;
  const char* bytes;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteGolden : public ::testing::TestWithParam<WriteCase> {};

// The whole stream is compared, so pad bytes have to be right as well as values. Three
// instantiations share this test: single values, containers and maps.
TEST_P(WriteGolden, Bytes) {
  Writer w;
  GetParam().write(w.cdr);
  EXPECT_EQ(w.hex(), norm(GetParam().bytes));
  // The writer's counter has to include the alignment bytes. If it fell behind the stream, the
  // padding of all later values would be wrong.
  EXPECT_EQ(w.cdr.wr_ptr, w.stream.size());
}

// gtest appends this to the test name, so the case names must be unique within an instantiation
// and consist of letters, digits and underscores.
std::string case_name(const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; }

// The largest single is 2^128 - 2^104, so this value lies exactly between it and 2^128. Anything
// nearer to zero still rounds to the largest single; from here on the result would be 2^128, which
// a single cannot hold. One golden case sits just below the limit and one failure case exactly on
// it.
const double kFloatRoundLimit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);  // halfway to 2^128

INSTANTIATE_TEST_SUITE_P(
    Primitives, WriteGolden,
    ::testing::Values(
        WriteCase{"BooleanThenULong",
                  [](OutputCDR& o) {
                    // A boolean takes one byte, so the next free position is 1. The 4-byte value
                    // has to start at a multiple of 4, which adds three zero bytes before it.
                    o.write_boolean(true);
                    o.write_ulong(7);
                  },
                  "01"            // true
                  "00 00 00"      // alignment to 4
                  "07 00 00 00"}, // 7
        WriteCase{"BooleanFalse", [](OutputCDR& o) { o.write_boolean(false); }, "00"},
        WriteCase{"TwoBooleansThenULong",
                  [](OutputCDR& o) {
                    // With two booleans the position is 2, and two pad bytes are enough.
                    o.write_boolean(true);
                    o.write_boolean(true);
                    o.write_ulong(1);
                  },
                  "01 01"          // two booleans, never aligned
                  "00 00"          // alignment
                  "01 00 00 00"},  // 1
        WriteCase{"LongMinus2", [](OutputCDR& o) { o.write_long(-2); }, "FE FF FF FF"},
        WriteCase{"LongMin", [](OutputCDR& o) { o.write_long(-2147483648LL); }, "00 00 00 80"},
        WriteCase{"LongMax", [](OutputCDR& o) { o.write_long(2147483647); }, "FF FF FF 7F"},
        WriteCase{"ULongMax", [](OutputCDR& o) { o.write_ulong(4294967295LL); }, "FF FF FF FF"},
        WriteCase{"ULongZero", [](OutputCDR& o) { o.write_ulong(0); }, "00 00 00 00"},
        WriteCase{"ULongOfIntegerNumber", [](OutputCDR& o) { o.write_ulong(Number(258)); }, "02 01 00 00"},
        WriteCase{"LongOfIntegerNumber", [](OutputCDR& o) { o.write_long(Number(ABSOLUTE_ZERO_TEMP)); },
                  "EF FE FF FF"},
        WriteCase{"FloatPointOne", [](OutputCDR& o) { o.write_float(0.1); }, "CD CC CC 3D"},
        WriteCase{"FloatOneAndAHalf", [](OutputCDR& o) { o.write_float(1.5); }, "00 00 C0 3F"},
        WriteCase{"FloatOfInteger", [](OutputCDR& o) { o.write_float(3); }, "00 00 40 40"},
        WriteCase{"FloatOfNumber", [](OutputCDR& o) { o.write_float(Number(-273)); }, "00 80 88 C3"},
        WriteCase{"FloatMinusZero", [](OutputCDR& o) { o.write_float(-0.0); }, "00 00 00 80"},
        WriteCase{"FloatInfinity",
                  [](OutputCDR& o) { o.write_float(std::numeric_limits<double>::infinity()); }, "00 00 80 7F"},
        WriteCase{"FloatMinusInfinity",
                  [](OutputCDR& o) { o.write_float(-std::numeric_limits<double>::infinity()); },
                  "00 00 80 FF"},
        WriteCase{"FloatNaN", [](OutputCDR& o) { o.write_float(std::numeric_limits<double>::quiet_NaN()); },
                  "00 00 C0 7F"},
        WriteCase{"FloatLargest",
                  [](OutputCDR& o) { o.write_float(std::numeric_limits<float>::max()); }, "FF FF 7F 7F"},
        // Above the largest single but nearer to it than to 2^128: rounds down to it.
        WriteCase{"FloatJustAboveLargest", [](OutputCDR& o) { o.write_float(3.4028235e38); }, "FF FF 7F 7F"},
        WriteCase{"FloatJustBelowHalfway",
                  [](OutputCDR& o) { o.write_float(-(kFloatRoundLimit - std::ldexp(1.0, 75))); },
                  "FF FF 7F FF"},
        // Ties go to the even single: 1 + 2^-24 to 1, 1 + 3 * 2^-24 to 1 + 2^-22.
        WriteCase{"FloatTieToEvenDown", [](OutputCDR& o) { o.write_float(1.0 + std::ldexp(1.0, -24)); },
                  "00 00 80 3F"},
        WriteCase{"FloatTieToEvenUp", [](OutputCDR& o) { o.write_float(1.0 + 3 * std::ldexp(1.0, -24)); },
                  "02 00 80 3F"},
        WriteCase{"FloatSmallestSubnormal", [](OutputCDR& o) { o.write_float(1.4e-45); }, "01 00 00 00"},
        WriteCase{"FloatUnderflowToZero", [](OutputCDR& o) { o.write_float(1e-46); }, "00 00 00 00"},
        WriteCase{"StringThenULong",
                  [](OutputCDR& o) {
                    // Padding belongs to the value that follows, not to the string: 4 count bytes
                    // and 2 letters end at position 6, and write_ulong pads to 8. A string at the
                    // end of a stream gets no padding.
                    o.write_string("ab");
                    o.write_ulong(1);
                  },
                  "02 00 00 00"   // byte count
                  "61 62"         // a b, no NUL
                  "00 00"         // alignment
                  "01 00 00 00"}, // 1
        WriteCase{"StringNoValue", [](OutputCDR& o) { o.write_string(std::optional<std::string>()); },
                  "00 00 00 00"},
        WriteCase{"StringNullPointer", [](OutputCDR& o) { o.write_string(static_cast<const char*>(nullptr)); },
                  "00 00 00 00"},
        WriteCase{"StringEmpty", [](OutputCDR& o) { o.write_string(""); }, "00 00 00 00"},
        WriteCase{"StringLatin1", [](OutputCDR& o) { o.write_string("\xE9"); }, "01 00 00 00 E9"},
        WriteCase{"StringCodePointLatin1", [](OutputCDR& o) { o.write_string(std::u32string_view(U"\u00e9")); },
                  "01 00 00 00 E9"},
        WriteCase{"StringWithNul", [](OutputCDR& o) { o.write_string(std::string("a\0b", 3)); },
                  "03 00 00 00 61 00 62"},
        WriteCase{"BufAfterBoolean",
                  [](OutputCDR& o) {
                    // A raw block is copied where the writer stands, here at position 1. Without a
                    // stored count a reader has to know the length from elsewhere.
                    o.write_boolean(true);
                    o.write_buf(hex("01 02 03"));
                  },
                  "01"         // boolean
                  "01 02 03"}, // the block, no alignment, no count
        WriteCase{"BufWithLength",
                  [](OutputCDR& o) {
                    // Asking for the length turns the block into a counted one. The count is
                    // aligned like other 4-byte values, while the bytes after it are not.
                    o.write_boolean(true);
                    o.write_buf(hex("01 02 03"), true);
                  },
                  "01"           // boolean
                  "00 00 00"     // alignment of the count
                  "03 00 00 00"  // count
                  "01 02 03"},   // block
        WriteCase{"TimestampMindate", [](OutputCDR& o) { o.write_timestamp(MINDATE); }, "00 00 00 00 00 00 00 00"},
        WriteCase{"Timestamp2024",
                  [](OutputCDR& o) { o.write_timestamp(at(2024, 3, 6, 12, 34, 56, 789012)); },
                  "F0 62 E8 65"    // seconds since 1970
                  "14 0A 0C 00"},  // 789012 microseconds
        WriteCase{"TimestampLast",
                  [](OutputCDR& o) { o.write_timestamp(at(2106, 2, 7, 6, 28, 15, 999999)); },
                  "FF FF FF FF 3F 42 0F 00"},
        WriteCase{"TimestampAfterBoolean",
                  [](OutputCDR& o) {
                    // Times count in microseconds, so MINDATE + 1 has zero seconds and one
                    // microsecond. Both halves are 4-byte values, and after the first is aligned
                    // the second needs no padding.
                    o.write_boolean(false);
                    o.write_timestamp(MINDATE + 1);
                  },
                  "00"            // boolean
                  "00 00 00"      // alignment
                  "00 00 00 00"   // seconds
                  "01 00 00 00"}, // microseconds
        WriteCase{"AdjustTo8", [](OutputCDR& o) { o.write_boolean(true); o.adjust(8); }, "01 00 00 00 00 00 00 00"},
        WriteCase{"AdjustTo16",
                  [](OutputCDR& o) {
                    // From position 1 this takes 15 zero bytes, the longest pad an alignment of 16
                    // can need.
                    o.write_boolean(true);
                    o.adjust(16);
                  },
                  "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        WriteCase{"AdjustTo1", [](OutputCDR& o) { o.write_boolean(true); o.adjust(1); }, "01"},
        WriteCase{"AdjustWhenAligned", [](OutputCDR& o) { o.write_ulong(1); o.adjust(4); }, "01 00 00 00"}),
    case_name);

TEST(OutputCDR, BooleanThenULongCounts8) {
  Writer w;
  w.cdr.write_boolean(true);
  w.cdr.write_ulong(7);
  // 1 byte for the boolean, 3 of padding and 4 for the number. The reader below has to arrive at
  // the same count, since both sides work out the padding from their own counters.
  EXPECT_EQ(w.cdr.wr_ptr, 8u);
  Reader r(w.bytes());
  EXPECT_TRUE(r.cdr.read_boolean());
  EXPECT_EQ(r.cdr.read_ulong(), 7u);
  EXPECT_EQ(r.cdr.rd_ptr, 8u);
}

TEST(OutputCDR, BufWithLengthCounts11) {
  Writer w;
  w.cdr.write_boolean(true);
  w.cdr.write_buf(hex("01 02 03"), true);
  // 1 for the boolean, 3 of padding, 4 for the count and 3 for the block.
  EXPECT_EQ(w.cdr.wr_ptr, 11u);
}

// A failed write leaves the alignment bytes written and counted, and nothing of the value.
struct FailCase {
  // A write that must be refused. Each one starts with a 4-byte value, since the shared test
  // expects exactly one alignment to 4 before the failure.
  const char* name;
  std::function<void(OutputCDR&)> write;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class RangeFailure : public ::testing::TestWithParam<FailCase> {};

// The boolean comes first to make the alignment visible: at position 0 there would be no padding,
// and a writer that checks the range before aligning could not be told from one that checks after.
TEST_P(RangeFailure, AfterBooleanLeavesOnlyAlignment) {
  Writer w;
  w.cdr.write_boolean(true);
  EXPECT_THROW(GetParam().write(w.cdr), RangeError);
  EXPECT_EQ(w.hex(), norm("01 00 00 00"));
  // The counter stands at 4, the boolean and three pad bytes, and so still agrees with the stream
  // after the failure.
  EXPECT_EQ(w.cdr.wr_ptr, 4u);
}

// The integer cases sit one step outside the range: 4294967296 and -1 for unsigned, 2147483648 and
// -2147483649 for signed. The integer writers also refuse floating-point arguments that happen to
// be whole, such as 1.0 and 2.0, so no value is converted silently. For floats the edge is the
// rounding limit above: a tie there would round up to 2^128.
INSTANTIATE_TEST_SUITE_P(
    Primitives, RangeFailure,
    ::testing::Values(FailCase{"ULongTooLarge", [](OutputCDR& o) { o.write_ulong(4294967296LL); }},
                      FailCase{"ULongNegative", [](OutputCDR& o) { o.write_ulong(-1); }},
                      FailCase{"LongTooLarge", [](OutputCDR& o) { o.write_long(2147483648LL); }},
                      FailCase{"LongTooSmall", [](OutputCDR& o) { o.write_long(-2147483649LL); }},
                      FailCase{"ULongOfFloatNumber", [](OutputCDR& o) { o.write_ulong(Number(1.0)); }},
                      FailCase{"LongOfFloatNumber", [](OutputCDR& o) { o.write_long(Number(-2.5)); }},
                      FailCase{"ULongOfDouble", [](OutputCDR& o) { o.write_ulong(2.0); }},
                      FailCase{"LongOfFloat", [](OutputCDR& o) { o.write_long(2.5f); }},
                      FailCase{"FloatTooLarge", [](OutputCDR& o) { o.write_float(3.5e38); }},
                      FailCase{"FloatTooSmall", [](OutputCDR& o) { o.write_float(-3.5e38); }},
                      FailCase{"FloatHalfwayToInfinity", [](OutputCDR& o) { o.write_float(kFloatRoundLimit); }},
                      FailCase{"FloatOfHugeDouble", [](OutputCDR& o) { o.write_float(1e300); }},
                      // Seconds that do not fit: nothing of the time stamp is written.
                      FailCase{"TimestampAfterLast", [](OutputCDR& o) { o.write_timestamp(at(2106, 2, 7, 6, 28, 16)); }},
                      FailCase{"TimestampWholeSecondBefore",
                               [](OutputCDR& o) { o.write_timestamp(at(1969, 12, 31, 23, 59, 59)); }},
                      FailCase{"TimestampLongBefore", [](OutputCDR& o) { o.write_timestamp(at(1900, 1, 1)); }}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// The time is half a second before MINDATE. Its seconds part comes out as 0, which fits and is
// written; the microseconds part is negative and fails. A whole second before, as in the table
// above, already fails at the seconds and leaves nothing.
TEST(OutputCDR, TimestampLessThanASecondBeforeMindateWritesSecondsThenFails) {
  Writer w;
  EXPECT_THROW(w.cdr.write_timestamp(at(1969, 12, 31, 23, 59, 59, 500000)), RangeError);
  EXPECT_EQ(w.hex(), norm("00 00 00 00"));
  EXPECT_EQ(w.cdr.wr_ptr, 4u);
}

// The count goes out before the text is encoded, so a failure leaves a count of 1 with no
// character behind it. A stream that saw this error holds a string that cannot be read back and
// should not be used further.
TEST(OutputCDR, CharacterAboveLatin1KeepsCountOnly) {
  Writer w;
  EXPECT_THROW(w.cdr.write_string(std::u32string_view(U"\u20ac")), EncodingError);
  EXPECT_EQ(w.hex(), norm("01 00 00 00"));
  EXPECT_EQ(w.cdr.wr_ptr, 4u);

  // No byte of the text is written, not even the characters before the bad one.
  Writer w2;
  EXPECT_THROW(w2.cdr.write_string(std::u32string_view(U"ab\u20ac")), EncodingError);
  // The count is 3, the number of characters in the text, although none of them follows.
  EXPECT_EQ(w2.hex(), norm("03 00 00 00"));
}

TEST(OutputCDR, EveryLatin1ByteRoundTrips) {
  std::string all;
  // Covers NUL and the bytes above 127, which are negative where char is signed.
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  Writer w;
  w.cdr.write_string(all);
  // 4 bytes of count and 256 of text.
  EXPECT_EQ(w.cdr.wr_ptr, 260u);
  Reader r(w.bytes());
  EXPECT_EQ(r.cdr.read_string(), all);
}

TEST(OutputCDR, ReserveAndInsertULong) {
  Writer w;
  w.cdr.write_boolean(true);
  // Reserving aligns first, so the placeholder starts at 4 and not at 1. The position returned is
  // the one insert_ulong() has to be given later.
  EXPECT_EQ(w.cdr.reserve_ulong(), 4u);
  // The placeholder is filled with FA bytes, so one that was never patched is easy to see in a
  // dump.
  EXPECT_EQ(w.hex(), norm("01 00 00 00 FA FA FA FA"));
  w.cdr.write_ulong(9);
  // The first argument is the value, the second the position; both happen to be 4 here.
  w.cdr.insert_ulong(4, 4);
  // Patching overwrites bytes that were counted when they were reserved, so the counter stays at
  // 12: 4 for the boolean and padding, 4 for the placeholder and 4 for the 9.
  EXPECT_EQ(w.cdr.wr_ptr, 12u);
  // This write shows that the stream went back to its end after the patch. If it had stayed behind
  // the placeholder, the 9 would be overwritten.
  w.cdr.write_ulong(1);
  EXPECT_EQ(w.hex(), norm("01 00 00 00"     // boolean, alignment
                          "04 00 00 00"     // the placeholder, patched
                          "09 00 00 00"     // 9
                          "01 00 00 00"));  // written after the patch, at 12
}

TEST(OutputCDR, InsertULongOutOfRangeStopsAtThePatchPosition) {
  // One value below the unsigned 32-bit range and one above it.
  for (std::int64_t bad : {-1LL, 4294967296LL}) {
    Writer w;
    const std::uint64_t at_pos = w.cdr.reserve_ulong();
    w.cdr.write_ulong(9);
    EXPECT_THROW(w.cdr.insert_ulong(bad, at_pos), RangeError);
    // On failure the stream is left at the patch position and not at its end, while the counter
    // still says 8. Writing on from here would overwrite the placeholder and what follows it, so a
    // caller that catches the error has to seek first or give the stream up.
    EXPECT_EQ(w.stream.tell(), at_pos);
    EXPECT_EQ(w.cdr.wr_ptr, 8u);
    EXPECT_EQ(w.hex(), norm("FA FA FA FA 09 00 00 00"));
  }
}

TEST(OutputCDR, CountsFromWhereItWasMade) {
  ByteStream s(hex("AA BB CC"));
  s.seek(3);
  // The stream stands at 3, but the writer's own count begins at 0. Alignment follows that count,
  // so the number is written at once without a pad byte, and wr_ptr ends at 4 although the stream
  // holds 7 bytes.
  OutputCDR o(s);
  o.write_ulong(7);
  EXPECT_EQ(o.wr_ptr, 4u);
  EXPECT_EQ(to_hex(s.bytes()), norm("AA BB CC 07 00 00 00"));
}

// A writer given the stream position it starts at back-patches inside a larger stream: alignment and
// its counts run from that position, and the patch lands at the placeholder, not at its count.
TEST(OutputCDR, WithAnOriginBackPatchesInsideALargerStream) {
  ByteStream s(hex("AA BB CC DD EE"));
  s.seek(5);
  // The second argument tells the writer where in the stream its count of 0 lies, which it needs
  // to turn a count into a stream position when patching.
  OutputCDR o(s, 5);
  o.write_boolean(true);
  const std::uint64_t at_pos = o.reserve_ulong();
  // The position is counted from the origin: 4 here is byte 9 of the stream.
  EXPECT_EQ(at_pos, 4u);
  o.write_ulong(9);
  o.insert_ulong(4, at_pos);
  // After the patch the stream is back at its end, the origin plus 12 bytes written by this
  // writer. Had the patch gone to stream position 4, it would have overwritten the EE byte that
  // was there before.
  EXPECT_EQ(s.tell(), 5u + 12u);
  o.write_ulong(1);
  EXPECT_EQ(o.wr_ptr, 16u);
  EXPECT_EQ(to_hex(s.bytes()), norm("AA BB CC DD EE"  // what the stream held before
                                    "01 00 00 00"     // boolean, alignment from the origin
                                    "04 00 00 00"     // the placeholder, patched
                                    "09 00 00 00"     // 9
                                    "01 00 00 00"));  // written after the patch

  EXPECT_THROW(o.insert_ulong(-1, at_pos), RangeError);
  // As without an origin, a refused value leaves the stream at the placeholder, here byte 9.
  EXPECT_EQ(s.tell(), 5u + at_pos);
}

TEST(OutputCDR, AdjustOutsideItsPadRunsIsRefused) {
  // 0 is no alignment at all, 17 is just above the largest accepted value, and 32 shows that being
  // a power of two does not help. A refused call adds no padding, so the counter stays at 1.
  for (std::uint32_t bad : {0u, 17u, 32u}) {
    Writer w;
    w.cdr.write_boolean(true);
    EXPECT_THROW(w.cdr.adjust(bad), ValueError) << bad;
    EXPECT_EQ(w.cdr.wr_ptr, 1u);
  }
}

// ---- readers of single values -----------------------------------------------------------------------

TEST(InputCDR, Booleans) {
  // Any byte other than zero reads as true, so 02 and FF count like 01. Booleans are not aligned,
  // and four of them take four bytes.
  Reader r("02 00 FF 01");
  EXPECT_TRUE(r.cdr.read_boolean());
  EXPECT_FALSE(r.cdr.read_boolean());
  EXPECT_TRUE(r.cdr.read_boolean());
  EXPECT_TRUE(r.cdr.read_boolean());
  EXPECT_EQ(r.cdr.rd_ptr, 4u);
}

TEST(InputCDR, Numbers) {
  Reader r("FE FF FF FF"    // long -2
           "FF FF FF FF"    // ulong max
           "CD CC CC 3D"    // float nearest 0.1
           "00 00 80 FF");  // -infinity
  EXPECT_EQ(r.cdr.read_long(), -2);
  EXPECT_EQ(r.cdr.read_ulong(), 4294967295u);
  const float f = r.cdr.read_float();
  EXPECT_EQ(f, 0.1f);
  // The single nearest to 0.1 lies slightly above it. The comparison as doubles shows that the
  // reader hands out the stored single and does not tidy it up to 0.1.
  EXPECT_GT(static_cast<double>(f), 0.1);
  EXPECT_EQ(r.cdr.read_float(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(r.cdr.rd_ptr, 16u);
}

TEST(InputCDR, SkipsAlignmentBytesUnread) {
  // The three gap bytes are not zero, and the reader neither checks nor reports them. Streams
  // whose writers leave junk in the padding can therefore be read.
  Reader r("01 FF EE DD 07 00 00 00");
  EXPECT_TRUE(r.cdr.read_boolean());
  EXPECT_EQ(r.cdr.read_ulong(), 7u);
  EXPECT_EQ(r.cdr.rd_ptr, 8u);
}

TEST(InputCDR, AdjustSkipsTheGap) {
  Reader r("01 AA AA AA AA AA AA AA 05");
  r.cdr.read_boolean();
  r.cdr.adjust(8);
  EXPECT_EQ(r.cdr.rd_ptr, 8u);
  // The gap is consumed from the stream as well as counted; 7 bytes after the one boolean byte.
  EXPECT_EQ(r.stream.tell(), 8u);
  // An alignment of 1 is met at any position, so nothing moves.
  r.cdr.adjust(1);
  EXPECT_EQ(r.cdr.rd_ptr, 8u);
  EXPECT_THROW(r.cdr.adjust(0), ValueError);
}

TEST(InputCDR, CountsFromWhereItWasMade) {
  Writer w;
  w.cdr.write_boolean(true);
  w.cdr.write_boolean(true);
  w.cdr.write_ulong(7);
  EXPECT_EQ(w.hex(), norm("01 01 00 00 07 00 00 00"));

  Reader from_start(w.bytes());
  EXPECT_TRUE(from_start.cdr.read_boolean());
  EXPECT_TRUE(from_start.cdr.read_boolean());
  EXPECT_EQ(from_start.cdr.read_ulong(), 7u);

  // A reader made after the two booleans counts from there and reads bytes 2 to 5 at once.
  ByteStream s(w.bytes());
  InputCDR first(s);
  first.read_boolean();
  first.read_boolean();
  // The new reader starts counting at 0 while the stream stands at 2, so it sees no need to pad.
  // It takes bytes 2 to 5, which are 00 00 07 00, and in little-endian order that is 0x00070000.
  // Nothing reports the mistake: a reader has to be made at the place where the writer's count
  // began.
  InputCDR second(s);
  EXPECT_EQ(second.rd_ptr, 0u);
  EXPECT_EQ(second.read_ulong(), 0x00070000u);
  EXPECT_EQ(second.rd_ptr, 4u);
  // The stream moved by the 2 booleans and the 4 bytes of the second reader.
  EXPECT_EQ(s.tell(), 6u);
}

TEST(InputCDR, StringsKeepNulAndLatin1) {
  Reader r("03 00 00 00 61 00 62"  // a NUL b
           "00"                    // alignment
           "01 00 00 00 E9"        // e acute
           "000000"
           "00 00 00 00");         // empty
  // The length comes from the count alone, so a NUL inside the text does not end it. The expected
  // value needs its length given, because a plain literal would stop at the NUL.
  EXPECT_EQ(r.cdr.read_string(), std::string("a\0b", 3));
  EXPECT_EQ(r.cdr.read_string(), "\xE9");
  EXPECT_EQ(r.cdr.read_string(), "");
  // 4 + 3 is 7, padded to 8; 4 + 1 more is 13, padded to 16; the last count ends at 20.
  EXPECT_EQ(r.cdr.rd_ptr, 20u);
}

TEST(InputCDR, ReadBufComesShortWithoutError) {
  Reader r("01 02 03 04");
  // Asks for 10 bytes where 4 are left. A raw block comes back short instead of failing, so the
  // caller has to compare the size with what was asked.
  const auto got = r.cdr.read_buf(10);
  EXPECT_EQ(to_hex(got), norm("01 02 03 04"));
  // The counter grows by the size asked for, not the size delivered, so after a short read it runs
  // ahead of the stream. The next call adds 5 more although it returns nothing.
  EXPECT_EQ(r.cdr.rd_ptr, 10u);
  EXPECT_TRUE(r.cdr.buf_read(5).empty());
  EXPECT_EQ(r.cdr.rd_ptr, 15u);
  EXPECT_TRUE(r.cdr.buf_read(0).empty());
}

TEST(InputCDR, Timestamps) {
  struct Case {
    const char* bytes;
    DateTime expected;
  };
  // In the last row the seconds are the 32-bit maximum and the microseconds add 4294.967295
  // seconds, which is 1 h 11 min 34 s and a fraction. Added to 06:28:15 that gives
  // 07:39:49.967295. The writer would never produce such a pair, but the reader takes it.
  const Case cases[] = {
      {"0A 00 00 00 20 A1 07 00", at(1970, 1, 1, 0, 0, 10, 500000)},
      // 1,500,000 microseconds carry into the seconds.
      {"0A 00 00 00 60 E3 16 00", at(1970, 1, 1, 0, 0, 11, 500000)},
      {"00 00 00 00 00 00 00 00", MINDATE},
      {"F0 62 E8 65 14 0A 0C 00", at(2024, 3, 6, 12, 34, 56, 789012)},
      {"FF FF FF FF 3F 42 0F 00", at(2106, 2, 7, 6, 28, 15, 999999)},
      // The largest pair; no bound is tested.
      {"FF FF FF FF FF FF FF FF", at(2106, 2, 7, 7, 39, 49, 967295)},
  };
  for (const Case& c : cases) {
    Reader r(c.bytes);
    EXPECT_EQ(r.cdr.read_timestamp(), c.expected) << c.bytes;
    EXPECT_EQ(r.cdr.rd_ptr, 8u);
  }
}

TEST(Timestamp, RoundTripsAcrossTheWholeRange) {
  // The first and the last time that can be written, the last microsecond before the first full
  // second, and a leap day with a single microsecond.
  for (DateTime t : {MINDATE, MINDATE + 999999, at(2000, 2, 29, 23, 59, 59, 1), at(2106, 2, 7, 6, 28, 15, 999999)}) {
    Writer w;
    w.cdr.write_timestamp(t);
    Reader r(w.bytes());
    EXPECT_EQ(r.cdr.read_timestamp(), t) << t.str();
  }
}

// Data that ends early: a read error, the counter grown by the full size asked for, the stream at its end.
struct ShortCase {
  // One read on data that is too short. The test expects rd_ptr to be the position the reader
  // would have reached with enough data.
  const char* name;
  const char* bytes;
  std::function<void(InputCDR&)> read;
  std::uint64_t rd_ptr;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortRead : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortRead, FailsWithCounterAdvanced) {
  Reader r(GetParam().bytes);
  EXPECT_THROW(GetParam().read(r.cdr), ReadError);
  // Holds for the failing read too: the counter moves by the size requested before the shortage is
  // reported.
  EXPECT_EQ(r.cdr.rd_ptr, GetParam().rd_ptr);
  // The bytes that were left are used up, so the read cannot be repeated on the same stream.
  EXPECT_EQ(r.stream.remaining(), 0u);
}

// The expected counters show how much is asked for at once. The ulong vector claims 3 members and
// has 1: the result 16 is 4 + 3 * 4, so the members are read as one block, whereas reading one by
// one would stop at 12. For the string vector it is 4 + 4 + 1, padded to 12, then 4 for the second
// count and 2 for its text, which makes 18.
INSTANTIATE_TEST_SUITE_P(
    Primitives, ShortRead,
    ::testing::Values(
        ShortCase{"BooleanOfNothing", "", [](InputCDR& i) { i.read_boolean(); }, 1},
        ShortCase{"ULongOfTwoBytes", "01 02", [](InputCDR& i) { i.read_ulong(); }, 4},
        ShortCase{"LongOfNothing", "", [](InputCDR& i) { i.read_long(); }, 4},
        ShortCase{"FloatOfThreeBytes", "00 00 80", [](InputCDR& i) { i.read_float(); }, 4},
        // The alignment bytes themselves may be missing; the value after them fails.
        ShortCase{"ULongAfterBooleanAtEnd", "01",
                  [](InputCDR& i) {
                    // After the boolean the gap is counted up to 4 although no such bytes exist;
                    // the error comes from the 4-byte value, which takes the counter to 8.
                    i.read_boolean();
                    i.read_ulong();
                  },
                  8},
        ShortCase{"LongAfterBooleanInAlignment", "01 00 00",
                  [](InputCDR& i) {
                    // Two of the three gap bytes are present, and the outcome is the same as with
                    // none.
                    i.read_boolean();
                    i.read_long();
                  },
                  8},
        ShortCase{"StringLongerThanData", "05 00 00 00 61 62", [](InputCDR& i) { i.read_string(); }, 9},
        ShortCase{"StringCountCut", "02 00", [](InputCDR& i) { i.read_string(); }, 4},
        ShortCase{"StringHugeCount", "FF FF FF FF 61 62", [](InputCDR& i) { i.read_string(); },
                  4ull + 4294967295ull},
        ShortCase{"TimestampMicrosCut", "0A 00 00 00 20 A1", [](InputCDR& i) { i.read_timestamp(); }, 8},
        ShortCase{"FloatVectorCut", "02 00 00 00 00 00 80 3F", [](InputCDR& i) { i.read_vector_of_float(); },
                  12},
        ShortCase{"ULongVectorCut", "03 00 00 00 01 00 00 00", [](InputCDR& i) { i.read_vector_of_ulong(); },
                  16},
        ShortCase{"LongVectorCut", "01 00 00 00 FF", [](InputCDR& i) { i.read_vector_of_long(); }, 8},
        ShortCase{"StringVectorSecondCut", "02 00 00 00 01 00 00 00 61 000000 02 00 00 00 62",
                  [](InputCDR& i) { i.read_vector_of_string(); }, 18},
        ShortCase{"PairCut", "00 00 80 3F", [](InputCDR& i) { i.read_pair_float_float(); }, 8},
        ShortCase{"IntervalCut", "01 00 00 00 00 00 20 40", [](InputCDR& i) { i.read_intervals_float(); }, 12},
        ShortCase{"SetCountMoreThanMembers", "03 00 00 00 05 00 00 00 07 00 00 00",
                  [](InputCDR& i) { i.read_set_of_ulong(); }, 16},
        ShortCase{"MapEntryCut", "01 00 00 00 01 00 00 00 61 000000",
                  [](InputCDR& i) { i.read_map_string_to_float(); }, 16},
        ShortCase{"TimestampMapBiasMissing", "01 00 00 00 05 00 00 00 0A 00 00 00 00 00 00 00",
                  [](InputCDR& i) { i.read_map_of_ulong_to_pair_timestamp_long(); }, 20},
        ShortCase{"MultisetMapVectorCut", "01 00 00 00 01 00 00 00 00 00 20 40 02 00 00 00 00 00 40 40",
                  [](InputCDR& i) { i.read_map_ulong_to_pair_float_multiset_of_float(); }, 24}),
    [](const ::testing::TestParamInfo<ShortCase>& info) { return std::string(info.param.name); });

// A count of 4,294,967,295 in front of a few bytes fails when the data runs out, with nothing reserved for it.
struct HugeCase {
  // A read whose count promises far more than the data holds, either at the outer level or in a
  // nested container.
  const char* name;
  const char* bytes;
  std::function<void(InputCDR&)> read;
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class HugeCount : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeCount, FailsWithoutReserving) {
  Reader r(GetParam().bytes);
  // Declared outside the block so that the value survives the probe, which should cover the read
  // and as little else as possible.
  std::size_t largest = 0;
  {
    // Records the largest single allocation while it is alive. Reserving by the count would ask
    // for about 16 GiB for a vector of floats, 4294967295 * 4 bytes.
    testing::AllocProbe probe;
    EXPECT_THROW(GetParam().read(r.cdr), ReadError);
    largest = probe.largest();
  }
  // Small allocations, such as those for the exception and its text, are allowed for. The bound
  // only has to be far below what the count would demand.
  EXPECT_LT(largest, 4096u);
  // The failure has to come from running out of data, not from a limit on the count.
  EXPECT_EQ(r.stream.remaining(), 0u);
}

// A macro and not a constant, because the rows rely on adjacent string literals being joined by
// the compiler.
#define HUGE_COUNT "FF FF FF FF"
// A new container reader needs a row here, and one more for each count nested inside it, as with
// the inner set and the inner float vector. The row with a given count passes 4294967295 as an
// argument, so that path may not trust its count either.
INSTANTIATE_TEST_SUITE_P(
    Containers, HugeCount,
    ::testing::Values(
        HugeCase{"String", HUGE_COUNT "61 62 63", [](InputCDR& i) { i.read_string(); }},
        HugeCase{"VectorOfString", HUGE_COUNT "01 00 00 00 61", [](InputCDR& i) { i.read_vector_of_string(); }},
        HugeCase{"VectorOfLong", HUGE_COUNT "01 02 03 04 05", [](InputCDR& i) { i.read_vector_of_long(); }},
        HugeCase{"VectorOfULong", HUGE_COUNT "01 02 03 04 05", [](InputCDR& i) { i.read_vector_of_ulong(); }},
        HugeCase{"VectorOfFloat", HUGE_COUNT "01 02 03 04 05", [](InputCDR& i) { i.read_vector_of_float(); }},
        HugeCase{"VectorOfPairFloat", HUGE_COUNT "01 02 03 04 05",
                 [](InputCDR& i) { i.read_vector_of_pair_float_float(); }},
        HugeCase{"VectorOfPairULongPairString", HUGE_COUNT "01 02 03 04 05",
                 [](InputCDR& i) { i.read_vector_of_pair_ulong_pair_string_string(); }},
        HugeCase{"SetOfULong", HUGE_COUNT "01 02 03 04 05", [](InputCDR& i) { i.read_set_of_ulong(); }},
        HugeCase{"SetOfFloat", HUGE_COUNT "01 02 03 04 05", [](InputCDR& i) { i.read_set_of_float(); }},
        HugeCase{"SetOfPairFloat", HUGE_COUNT "01 02 03 04 05", [](InputCDR& i) { i.read_set_of_pair_float_float(); }},
        HugeCase{"SetOfPairSetOfULong", HUGE_COUNT "01 00 00 00 05 00 00 00 00",
                 [](InputCDR& i) { i.read_set_of_pair_set_of_ulong_pair_float_float(); }},
        // The huge count is the inner set's.
        HugeCase{"SetOfPairSetOfULongInner", "01 00 00 00" HUGE_COUNT "05 00",
                 [](InputCDR& i) { i.read_set_of_pair_set_of_ulong_pair_float_float(); }},
        HugeCase{"Intervals", HUGE_COUNT "01 02 03 04 05", [](InputCDR& i) { i.read_intervals_float(); }},
        HugeCase{"MapStringToFloat", HUGE_COUNT "01 00 00 00 61", [](InputCDR& i) { i.read_map_string_to_float(); }},
        HugeCase{"MapStringToString", HUGE_COUNT "01 00 00 00 61", [](InputCDR& i) { i.read_map_string_to_string(); }},
        HugeCase{"MapULongToFloat", HUGE_COUNT "01 02 03 04 05", [](InputCDR& i) { i.read_map_ulong_to_float(); }},
        HugeCase{"TimestampMap", HUGE_COUNT "01 02 03 04 05",
                 [](InputCDR& i) { i.read_map_of_ulong_to_pair_timestamp_long(); }},
        HugeCase{"TimestampMapGivenCount", "01 02 03 04 05",
                 [](InputCDR& i) { i.read_map_of_ulong_to_pair_timestamp_long(4294967295u, 86400); }},
        HugeCase{"MultisetMap", HUGE_COUNT "01 02 03 04 05",
                 [](InputCDR& i) { i.read_map_ulong_to_pair_float_multiset_of_float(); }},
        // The huge count is the inner float vector's.
        HugeCase{"MultisetMapInnerVector", "01 00 00 00 01 00 00 00 00 00 20 40" HUGE_COUNT "01 02",
                 [](InputCDR& i) { i.read_map_ulong_to_pair_float_multiset_of_float(); }}),
    [](const ::testing::TestParamInfo<HugeCase>& info) { return std::string(info.param.name); });
#undef HUGE_COUNT

TEST(AceLogPriority, Table) {
  // The values are single bits, doubling from 1 to 1024, so the order by value is also the order
  // by bit.
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"LM_SHUTDOWN", 1}, {"LM_TRACE", 2},      {"LM_DEBUG", 4},    {"LM_INFO", 8},
      {"LM_NOTICE", 16},  {"LM_WARNING", 32},   {"LM_STARTUP", 64}, {"LM_ERROR", 128},
      {"LM_CRITICAL", 256}, {"LM_ALERT", 512}, {"LM_EMERGENCY", 1024}};
  // The table holds its names in the order of their values.
  const auto& table = ACE_Log_Priority();
  // Compared as a vector, so the order of the names is tested along with the pairs.
  EXPECT_EQ(std::vector(table.begin(), table.end()), expected);
  for (const auto& [name, value] : expected) EXPECT_EQ(ace_log_priority(name), value) << name;
  // Lookup is by exact name. A different case or an empty name is an error, not a default
  // priority.
  EXPECT_THROW(ace_log_priority("LM_error"), KeyError);
  EXPECT_THROW(ace_log_priority(""), KeyError);
}

// ---- sequences, sets, pairs, intervals --------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Containers, WriteGolden,
    ::testing::Values(
        WriteCase{"EmptyVectorOfString", [](OutputCDR& o) { o.write_vector_of_string({}); }, "00 00 00 00"},
        WriteCase{"EmptyVectorOfULong", [](OutputCDR& o) { o.write_vector_of_ulong({}); }, "00 00 00 00"},
        WriteCase{"EmptyVectorOfFloat", [](OutputCDR& o) { o.write_vector_of_float({}); }, "00 00 00 00"},
        WriteCase{"EmptyVectorOfPairFloat", [](OutputCDR& o) { o.write_vector_of_pair_float_float({}); },
                  "00 00 00 00"},
        WriteCase{"EmptyVectorOfPairULongPairString",
                  [](OutputCDR& o) { o.write_vector_of_pair_ulong_pair_string_string({}); }, "00 00 00 00"},
        WriteCase{"EmptySetOfULong", [](OutputCDR& o) { o.write_set_of_ulong({}); }, "00 00 00 00"},
        WriteCase{"EmptySetOfFloat", [](OutputCDR& o) { o.write_set_of_float({}); }, "00 00 00 00"},
        WriteCase{"EmptySetOfPairFloat", [](OutputCDR& o) { o.write_set_of_pair_float_float({}); }, "00 00 00 00"},
        WriteCase{"EmptySetOfPairSetOfULong",
                  [](OutputCDR& o) { o.write_set_of_pair_set_of_ulong_pair_float_float({}); }, "00 00 00 00"},
        WriteCase{"EmptyIntervals", [](OutputCDR& o) { o.write_intervals_float({}); }, "00 00 00 00"},
        WriteCase{"EmptyVectorAfterBoolean",
                  [](OutputCDR& o) {
                    // An empty container is still a count of 0, and that count is aligned like any
                    // other.
                    o.write_boolean(true);
                    o.write_vector_of_float({});
                  },
                  "01 00 00 00"   // boolean, alignment
                  "00 00 00 00"}, // count at 4
        WriteCase{"VectorOfString",
                  [](OutputCDR& o) { o.write_vector_of_string({"ab", "c"}); },
                  "02 00 00 00"   // count
                  "02 00 00 00"   // byte count of ab
                  "61 62 00 00"   // ab, alignment
                  "01 00 00 00"   // byte count of c
                  "63"},          // c
        WriteCase{"VectorOfFloat",
                  [](OutputCDR& o) { o.write_vector_of_float({1.0f, -2.0f}); },
                  "02 00 00 00"   // count
                  "00 00 80 3F"   // 1.0
                  "00 00 00 C0"}, // -2.0
        WriteCase{"VectorOfFloatAfterString",
                  [](OutputCDR& o) {
                    // The string ends at 5, so the count of the vector starts at 8. The floats
                    // after it are aligned without further padding.
                    o.write_string("a");
                    o.write_vector_of_float({0.5f});
                  },
                  "01 00 00 00 61"  // a
                  "00 00 00"        // alignment
                  "01 00 00 00"     // count
                  "00 00 00 3F"},   // 0.5
        WriteCase{"VectorOfULongInItsOrder",
                  [](OutputCDR& o) { o.write_vector_of_ulong({9, 1, 9}); },
                  "03 00 00 00 09 00 00 00 01 00 00 00 09 00 00 00"},
        WriteCase{"VectorOfPairFloat",
                  [](OutputCDR& o) { o.write_vector_of_pair_float_float({{1.0f, 2.5f}, {-1.0f, 0.5f}}); },
                  "02 00 00 00"                 // count
                  "00 00 80 3F 00 00 20 40"     // (1.0, 2.5)
                  "00 00 80 BF 00 00 00 3F"},   // (-1.0, 0.5)
        WriteCase{"VectorOfPairULongPairString",
                  [](OutputCDR& o) { o.write_vector_of_pair_ulong_pair_string_string({{3, {"a", "bc"}}}); },
                  "01 00 00 00"      // count
                  "03 00 00 00"      // 3
                  "01 00 00 00 61"   // a
                  "00 00 00"         // alignment
                  "02 00 00 00 62 63"},  // bc
        WriteCase{"SetOfULongAscending",
                  [](OutputCDR& o) { o.write_set_of_ulong({7, 3}); },
                  "02 00 00 00 03 00 00 00 07 00 00 00"},
        WriteCase{"SetOfFloatAscending",
                  [](OutputCDR& o) { o.write_set_of_float({2.0f, -1.0f, 0.5f}); },
                  "03 00 00 00"   // count
                  "00 00 80 BF"   // -1.0
                  "00 00 00 3F"   // 0.5
                  "00 00 00 40"}, // 2.0
        WriteCase{"SetOfPairFloatAscending",
                  [](OutputCDR& o) { o.write_set_of_pair_float_float({{1.0f, 2.0f}, {0.5f, 9.0f}, {1.0f, -1.0f}}); },
                  "03 00 00 00"                 // count
                  "00 00 00 3F 00 00 10 41"     // (0.5, 9.0)
                  "00 00 80 3F 00 00 80 BF"     // (1.0, -1.0)
                  "00 00 80 3F 00 00 00 40"},   // (1.0, 2.0)
        WriteCase{"SetOfPairSetOfULongAscending",
                  [](OutputCDR& o) {
                    // Members are ordered by their first part, compared element by element: (1) is
                    // a prefix of (1, 5) and goes first, and both stand before (2). They are given
                    // in another order to show that the writer's output does not depend on it.
                    o.write_set_of_pair_set_of_ulong_pair_float_float(
                        {{{2}, {0.0f, 0.0f}}, {{1, 5}, {0.0f, 0.0f}}, {{1}, {0.0f, 0.0f}}});
                  },
                  "03 00 00 00"                            // count
                  "01 00 00 00 01 00 00 00" "00000000 00000000"  // (1), (0, 0)
                  "02 00 00 00 01 00 00 00 05 00 00 00" "00000000 00000000"  // (1, 5)
                  "01 00 00 00 02 00 00 00" "00000000 00000000"},  // (2)
        WriteCase{"SetOfPairSetOfULongInnerAscending",
                  [](OutputCDR& o) {
                    // The order applies to the inner set as well: 9, 2 is given and 2, 9 is
                    // written.
                    o.write_set_of_pair_set_of_ulong_pair_float_float({{{9, 2}, {1.0f, 2.0f}}});
                  },
                  "01 00 00 00"                 // count
                  "02 00 00 00"                 // inner count
                  "02 00 00 00 09 00 00 00"     // 2, 9 ascending
                  "00 00 80 3F 00 00 00 40"},   // (1.0, 2.0)
        WriteCase{"SetOfPairSetOfULongEqualFirstsByPair",
                  [](OutputCDR& o) {
                    // Both first parts are (4), so the float pair decides, and 1.0 goes before
                    // 2.0. Without this second criterion one of the two could be dropped as a
                    // repeat.
                    o.write_set_of_pair_set_of_ulong_pair_float_float({{{4}, {2.0f, 0.0f}}, {{4}, {1.0f, 0.0f}}});
                  },
                  "02 00 00 00"
                  "01 00 00 00 04 00 00 00 00 00 80 3F 00 00 00 00"   // (4), (1.0, 0)
                  "01 00 00 00 04 00 00 00 00 00 00 40 00 00 00 00"}, // (4), (2.0, 0)
        WriteCase{"PairFloat", [](OutputCDR& o) { o.write_pair_float_float({2.5f, 0.25f}); },
                  "00 00 20 40 00 00 80 3E"},
        WriteCase{"PairString",
                  [](OutputCDR& o) { o.write_pair_string_string({"x", ""}); },
                  "01 00 00 00 78"   // x
                  "00 00 00"         // alignment
                  "00 00 00 00"},    // empty
        WriteCase{"IntervalsAsGiven",
                  [](OutputCDR& o) { o.write_intervals_float({{2.5f, 0.25f}}); },
                  "01 00 00 00"   // count
                  "00 00 20 40"   // l 2.5
                  "00 00 80 3E"}, // r 0.25
        WriteCase{"IntervalsNotSorted",
                  [](OutputCDR& o) { o.write_intervals_float({{3.0f, 4.0f}, {1.0f, 2.0f}}); },
                  "02 00 00 00 00 00 40 40 00 00 80 40 00 00 80 3F 00 00 00 40"}),
    case_name);

TEST(InputCDR, EmptyContainers) {
  Reader r("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
           "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_TRUE(r.cdr.read_vector_of_string().empty());
  EXPECT_TRUE(r.cdr.read_vector_of_long().empty());
  EXPECT_TRUE(r.cdr.read_vector_of_ulong().empty());
  EXPECT_TRUE(r.cdr.read_vector_of_float().empty());
  EXPECT_TRUE(r.cdr.read_vector_of_pair_float_float().empty());
  EXPECT_TRUE(r.cdr.read_vector_of_pair_ulong_pair_string_string().empty());
  EXPECT_TRUE(r.cdr.read_set_of_ulong().empty());
  EXPECT_TRUE(r.cdr.read_set_of_float().empty());
  EXPECT_TRUE(r.cdr.read_set_of_pair_float_float().empty());
  EXPECT_TRUE(r.cdr.read_set_of_pair_set_of_ulong_pair_float_float().empty());
  EXPECT_TRUE(r.cdr.read_intervals_float().empty());
  // Eleven containers, each a count of 4 bytes and nothing else. A reader that took more than its
  // count would upset the total.
  EXPECT_EQ(r.cdr.rd_ptr, 44u);
}

TEST(InputCDR, Vectors) {
  Reader r("02 00 00 00 02 00 00 00 61 62 00 00 01 00 00 00 63"  // ab, c
           "000000"
           "02 00 00 00 FE FF FF FF 05 00 00 00"                 // longs -2, 5
           "02 00 00 00 FF FF FF FF 00 00 00 00"                 // ulongs max, 0
           "02 00 00 00 00 00 80 3F 00 00 00 C0"                 // floats 1.0, -2.0
           "01 00 00 00 00 00 80 3F 00 00 20 40"                 // pairs (1.0, 2.5)
           "01 00 00 00 03 00 00 00 01 00 00 00 61 000000 02 00 00 00 62 63");  // (3, (a, bc))
  EXPECT_EQ(r.cdr.read_vector_of_string(), (std::vector<std::string>{"ab", "c"}));
  // 4 for the count, 4 + 2 for the first text, 2 of padding, 4 + 1 for the second. The position is
  // odd, so the next vector has to skip three bytes to reach its count at 20.
  EXPECT_EQ(r.cdr.rd_ptr, 17u);
  EXPECT_EQ(r.cdr.read_vector_of_long(), (std::vector<std::int32_t>{-2, 5}));
  EXPECT_EQ(r.cdr.read_vector_of_ulong(), (std::vector<std::uint32_t>{4294967295u, 0}));
  EXPECT_EQ(r.cdr.read_vector_of_float(), (FloatVector{1.0f, -2.0f}));
  EXPECT_EQ(r.cdr.rd_ptr % 4, 0u);
  EXPECT_EQ(r.cdr.read_vector_of_pair_float_float(), (std::vector<PairFloat>{{1.0f, 2.5f}}));
  EXPECT_EQ(r.cdr.read_vector_of_pair_ulong_pair_string_string(),
            (std::vector<PairULongPairString>{{3, {"a", "bc"}}}));
  EXPECT_EQ(r.stream.remaining(), 0u);
}

TEST(InputCDR, BlocksFromBytesAtAnyAddress) {
  // The same vectors at each offset in memory: some copies are aligned for the element type, some not.
  const Bytes data = hex("02 00 00 00 00 00 80 3F 00 00 00 C0"   // floats 1.0, -2.0
                         "02 00 00 00 FE FF FF FF 05 00 00 00"   // longs -2, 5
                         "01 00 00 00 FF FF FF FF");             // ulong max
  // Four offsets cover all positions relative to a 4-byte boundary. Reading the block through a
  // pointer to the element type would be undefined at three of them.
  for (std::size_t shift = 0; shift < 4; ++shift) {
    Bytes holder(shift, 0xEE);
    holder.insert(holder.end(), data.begin(), data.end());
    // The stream looks at the bytes where they lie in holder, which is what makes the shift count.
    // holder therefore has to outlive the stream.
    ByteStream s = ByteStream::view(std::span<const std::uint8_t>(holder).subspan(shift));
    InputCDR in(s);
    EXPECT_EQ(in.read_vector_of_float(), (FloatVector{1.0f, -2.0f})) << shift;
    EXPECT_EQ(in.read_vector_of_long(), (std::vector<std::int32_t>{-2, 5})) << shift;
    EXPECT_EQ(in.read_vector_of_ulong(), (std::vector<std::uint32_t>{4294967295u})) << shift;
    // 12 + 12 + 8 bytes. The counter starts with the reader, so the shift in memory does not show
    // in it.
    EXPECT_EQ(in.rd_ptr, 32u);
  }
}

TEST(InputCDR, FloatVectorAfterBoolean) {
  Reader r("01 000000 01 00 00 00 00 00 80 3F");
  r.cdr.read_boolean();
  EXPECT_EQ(r.cdr.read_vector_of_float(), (FloatVector{1.0f}));
  // The count moves from 1 to 4, then 4 bytes for it and 4 for the one float.
  EXPECT_EQ(r.cdr.rd_ptr, 12u);
}

TEST(InputCDR, SetsCollapseRepeatedMembers) {
  // The stored count is 3, but 5 appears twice, so the set has two members.
  Reader r("03 00 00 00 05 00 00 00 05 00 00 00 07 00 00 00");
  const SetOfULong s = r.cdr.read_set_of_ulong();
  EXPECT_EQ(s, (SetOfULong{5, 7}));
  Writer w;
  w.cdr.write_set_of_ulong(s);
  // The count written is the size of the set, not the count that was read. A stream with repeats
  // is therefore not reproduced byte for byte.
  EXPECT_EQ(w.hex(), norm("02 00 00 00 05 00 00 00 07 00 00 00"));
}

TEST(InputCDR, SetOfFloatTakesZeroAndMinusZeroAsOne) {
  // The first of equal members stays.
  Reader plus_first("02 00 00 00 00 00 00 00 00 00 00 80");
  const SetOfFloat a = plus_first.cdr.read_set_of_float();
  ASSERT_EQ(a.size(), 1u);
  // The sign has to be tested by itself, because 0.0 and -0.0 compare equal.
  EXPECT_FALSE(std::signbit(*a.begin()));

  Reader minus_first("02 00 00 00 00 00 00 80 00 00 00 00");
  const SetOfFloat b = minus_first.cdr.read_set_of_float();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_TRUE(std::signbit(*b.begin()));
}

TEST(InputCDR, SetOfFloatStaysValidWithNaN) {
  // NaN is neither less than nor greater than any number, so with the plain comparison it would
  // look equal to all of them and break the order a set depends on.
  Reader r("04 00 00 00 00 00 C0 7F 00 00 80 3F 00 00 C0 7F 00 00 80 BF");  // NaN, 1, NaN, -1
  const SetOfFloat s = r.cdr.read_set_of_float();
  // The two NaNs count as one member, and neither swallows the 1 or the -1.
  ASSERT_EQ(s.size(), 3u);
  Writer w;
  w.cdr.write_set_of_float(s);
  // NaN is placed after the numbers, so the written order is fixed: -1, 1, NaN.
  EXPECT_EQ(w.hex(), norm("03 00 00 00 00 00 80 BF 00 00 80 3F 00 00 C0 7F"));
}

TEST(InputCDR, SetOfPairFloatCollapses) {
  Reader r("03 00 00 00 00 00 80 3F 00 00 00 40 00 00 00 3F 00 00 10 41 00 00 80 3F 00 00 00 40");
  // The pair (1.0, 2.0) occurs twice, before and after the other one, so repeats are found even
  // when they are not neighbours.
  EXPECT_EQ(r.cdr.read_set_of_pair_float_float(), (SetOfPairFloat{{1.0f, 2.0f}, {0.5f, 9.0f}}));
}

TEST(InputCDR, SetOfPairSetOfULongTakesInnerSetsAscending) {
  Reader r("02 00 00 00"                                      // count
           "03 00 00 00 09 00 00 00 02 00 00 00 09 00 00 00"  // inner 9, 2, 9
           "00 00 80 3F 00 00 00 40"                          // (1.0, 2.0)
           "02 00 00 00 09 00 00 00 02 00 00 00"              // inner 9, 2 again
           "00 00 80 3F 00 00 00 40");                        // same pair: one member
  const auto s = r.cdr.read_set_of_pair_set_of_ulong_pair_float_float();
  // The two entries are stored differently, 9, 2, 9 and 9, 2, but become equal once the inner
  // members are sorted and freed of repeats. This has to happen before the entry goes into the
  // outer set, or both would be kept.
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.begin()->first, (std::vector<std::uint32_t>{2, 9}));
  EXPECT_EQ(s.begin()->second, (PairFloat{1.0f, 2.0f}));
}

TEST(InputCDR, PairsAndIntervalsAsStored) {
  Reader r("00 00 20 40 00 00 80 3E"                    // pair (2.5, 0.25)
           "01 00 00 00 78 000000 00 00 00 00"          // pair (x, "")
           "01 00 00 00 00 00 20 40 00 00 80 3E");      // one interval l 2.5 r 0.25
  EXPECT_EQ(r.cdr.read_pair_float_float(), (PairFloat{2.5f, 0.25f}));
  EXPECT_EQ(r.cdr.read_pair_string_string(), (PairString{"x", ""}));
  // The first bound, 2.5, is above the second, 0.25. The reader neither swaps nor rejects them.
  EXPECT_EQ(r.cdr.read_intervals_float(), (std::vector<Interval>{{2.5f, 0.25f}}));
}

// ---- maps -------------------------------------------------------------------------------------------

TimestampBias tsb(std::int64_t seconds, std::int32_t bias) {
  // Adding to a time means adding microseconds, hence the factor. tsb(10, -60) is ten seconds
  // after MINDATE with a bias of -60, which is stored beside the time and not applied to it.
  return {MINDATE + seconds * DateTime::kMicrosPerSecond, bias};
}

// Keys are written in ascending order whatever order the map holds. For the timestamp map the
// flags after the map say whether the count and the biases are written, in that order; with both
// off an entry takes 12 bytes, and an empty map writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Maps, WriteGolden,
    ::testing::Values(
        WriteCase{"EmptyStringToFloat", [](OutputCDR& o) { o.write_map_string_to_float({}); }, "00 00 00 00"},
        WriteCase{"EmptyStringToString", [](OutputCDR& o) { o.write_map_string_to_string({}); }, "00 00 00 00"},
        WriteCase{"EmptyULongToFloat", [](OutputCDR& o) { o.write_map_ulong_to_float({}); }, "00 00 00 00"},
        WriteCase{"EmptyTimestampMap", [](OutputCDR& o) { o.write_map_ulong_to_pair_timestamp_long({}); },
                  "00 00 00 00"},
        WriteCase{"EmptyTimestampMapWithoutCount",
                  [](OutputCDR& o) { o.write_map_ulong_to_pair_timestamp_long({}, false); }, ""},
        WriteCase{"EmptyMultisetMap", [](OutputCDR& o) { o.write_map_ulong_to_pair_float_multiset_of_float({}); },
                  "00 00 00 00"},
        WriteCase{"StringToFloat",
                  [](OutputCDR& o) { o.write_map_string_to_float({{"a", 1.0f}}); },
                  "01 00 00 00"   // count
                  "01 00 00 00"   // key length
                  "61 00 00 00"   // a, alignment
                  "00 00 80 3F"}, // 1.0
        WriteCase{"MapAfterBoolean",
                  [](OutputCDR& o) {
                    o.write_boolean(true);
                    o.write_map_ulong_to_float({});
                  },
                  "01 00 00 00"   // boolean, alignment
                  "00 00 00 00"}, // count at 4
        WriteCase{"StringToString",
                  [](OutputCDR& o) { o.write_map_string_to_string({{"k", "v\xE9"}}); },
                  "01 00 00 00"        // count
                  "01 00 00 00 6B"     // k
                  "00 00 00"           // alignment
                  "02 00 00 00 76 E9"},// v e-acute
        WriteCase{"ULongToFloatAscending",
                  [](OutputCDR& o) { o.write_map_ulong_to_float({{9, 1.0f}, {3, 0.5f}}); },
                  "02 00 00 00"
                  "03 00 00 00 00 00 00 3F"   // 3 -> 0.5
                  "09 00 00 00 00 00 80 3F"}, // 9 -> 1.0
        WriteCase{"TimestampMapEntry",
                  [](OutputCDR& o) { o.write_map_ulong_to_pair_timestamp_long({{5, tsb(10, -60)}}); },
                  "01 00 00 00"   // count
                  "05 00 00 00"   // key
                  "0A 00 00 00"   // seconds
                  "00 00 00 00"   // microseconds
                  "C4 FF FF FF"}, // bias -60
        WriteCase{"TimestampMapWithoutBiases",
                  [](OutputCDR& o) { o.write_map_ulong_to_pair_timestamp_long({{5, tsb(10, -60)}}, true, false); },
                  "01 00 00 00 05 00 00 00 0A 00 00 00 00 00 00 00"},
        WriteCase{"TimestampMapWithoutCountAndBiases",
                  [](OutputCDR& o) {
                    // Nothing in these bytes tells how many entries there are or what their biases
                    // were, so a reader has to be given both.
                    o.write_map_ulong_to_pair_timestamp_long({{6, tsb(1, 0)}, {5, tsb(10, -60)}}, false, false);
                  },
                  "05 00 00 00 0A 00 00 00 00 00 00 00"    // 5 first
                  "06 00 00 00 01 00 00 00 00 00 00 00"},  // then 6
        WriteCase{"MultisetMapKeepsVectorOrder",
                  [](OutputCDR& o) {
                    // The floats keep their order 3, 1, 2. Despite the name they are written like
                    // a vector, not sorted like the members of a set.
                    o.write_map_ulong_to_pair_float_multiset_of_float({{1, {2.5f, {3.0f, 1.0f, 2.0f}}}});
                  },
                  "01 00 00 00"   // count
                  "01 00 00 00"   // key
                  "00 00 20 40"   // avg 2.5
                  "03 00 00 00"   // vector count
                  "00 00 40 40 00 00 80 3F 00 00 00 40"},  // 3.0, 1.0, 2.0
        WriteCase{"MultisetMapEmptyVector",
                  [](OutputCDR& o) { o.write_map_ulong_to_pair_float_multiset_of_float({{7, {1.0f, {}}}}); },
                  "01 00 00 00 07 00 00 00 00 00 80 3F 00 00 00 00"}),
    case_name);

TEST(Maps, OrderedMapLookupAndErase) {
  // The map keeps its entries in the order they were added, which here is not the order of the
  // keys.
  OrderedMap<std::string, int> m = {{"b", 1}, {"a", 2}, {"c", 3}};
  // at() throws for a missing key, while find() returns a null pointer, which the caller has to
  // test.
  EXPECT_THROW(m.at("z"), KeyError);
  EXPECT_EQ(m.find("z"), nullptr);
  // The result tells whether there was something to remove; the second call finds nothing.
  EXPECT_TRUE(m.erase("b"));
  EXPECT_FALSE(m.erase("b"));
  m.insert_or_assign("b", 4);  // comes back at the end
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(m.at("c"), 3);
  EXPECT_EQ(m.at("b"), 4);
  std::vector<std::string> sorted;
  // sorted() gives pointers to the entries in key order, which the writers need, and leaves the
  // order of the map itself alone.
  for (const auto* e : m.sorted()) sorted.push_back(e->first);
  EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Maps, StringKeysWrittenByLatin1Bytes) {
  // Compared as unsigned bytes, capitals (41, 42) stand before small letters (61), "a" before
  // "ab", and E9 comes last. With signed bytes E9 would be negative and come first.
  const OrderedMap<std::string, float> m = {{"a", 1}, {"B", 2}, {"\xE9", 3}, {"ab", 4}, {"A", 5}};
  Writer w;
  w.cdr.write_map_string_to_float(m);
  Reader r(w.bytes());
  // The reader keeps the order of the stream, so the keys read back show the order in which they
  // were written.
  const auto back = r.cdr.read_map_string_to_float();
  std::vector<std::string> keys;
  for (const auto& [k, v] : back) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "a", "ab", "\xE9"}));
  EXPECT_EQ(back.at("\xE9"), 3.0f);
}

TEST(Maps, StringToFloatReadLeavesStreamAt16) {
  Reader r("01 00 00 00 01 00 00 00 61 00 00 00 00 00 80 3F");
  const auto m = r.cdr.read_map_string_to_float();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m.at("a"), 1.0f);
  // 4 for the count, 4 + 1 for the key, 3 of padding and 4 for the float.
  EXPECT_EQ(r.cdr.rd_ptr, 16u);
}

TEST(Maps, RepeatedKeyReplacesInItsFirstPlace) {
  Reader r("03 00 00 00"
           "05 00 00 00 00 00 80 3F"    // 5 -> 1.0
           "03 00 00 00 00 00 00 40"    // 3 -> 2.0
           "05 00 00 00 00 00 40 40");  // 5 -> 3.0
  const auto m = r.cdr.read_map_ulong_to_float();
  // The stored count of 3 is larger than the map, since key 5 occurs twice. It keeps the first
  // place and takes the last value, 3.0.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.begin()->first, 5u);
  EXPECT_EQ(m.begin()->second, 3.0f);
  EXPECT_EQ(std::next(m.begin())->first, 3u);

  Reader twice("02 00 00 00 07 00 00 00 00 00 80 3F 07 00 00 00 00 00 00 40");
  const auto t = twice.cdr.read_map_ulong_to_float();
  EXPECT_EQ(t, (OrderedMap<std::uint32_t, float>{{7, 2.0f}}));

  Reader strings("02 00 00 00 01 00 00 00 6B 000000 01 00 00 00 61 000000 01 00 00 00 6B 000000 01 00 00 00 62");
  const auto s = strings.cdr.read_map_string_to_string();
  // The same rule for text keys: "k" is read with "a" and then "b", and the later value wins.
  EXPECT_EQ(s, (OrderedMap<std::string, std::string>{{"k", "b"}}));
}

TEST(Maps, StreamOrderKeptAndWrittenAscending) {
  Reader r("02 00 00 00 09 00 00 00 00 00 80 3F 03 00 00 00 00 00 00 40");
  const auto m = r.cdr.read_map_ulong_to_float();
  std::vector<std::uint32_t> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  // The order of the stream, 9 before 3, is visible to callers that walk through the map. Writing
  // sorts the keys again, so reading and writing such a stream changes its bytes.
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{9, 3}));
  Writer w;
  w.cdr.write_map_ulong_to_float(m);
  EXPECT_EQ(w.hex(), norm("02 00 00 00 03 00 00 00 00 00 00 40 09 00 00 00 00 00 80 3F"));
}

TEST(Maps, TimestampMapOptions) {
  // With count and biases.
  Reader full("01 00 00 00 05 00 00 00 0A 00 00 00 00 00 00 00 C4 FF FF FF");
  EXPECT_EQ(full.cdr.read_map_of_ulong_to_pair_timestamp_long(),
            (OrderedMap<std::uint32_t, TimestampBias>{{5, tsb(10, -60)}}));
  // 4 for the count and 16 for the entry: key, seconds, microseconds and bias.
  EXPECT_EQ(full.cdr.rd_ptr, 20u);

  // A bias of 0 given is as none given: a long follows each time stamp.
  Reader zero_bias("01 00 00 00 05 00 00 00 0A 00 00 00 00 00 00 00 C4 FF FF FF");
  // A caller cannot ask for a fixed bias of 0 this way. The stored long is still read, and the
  // entry gets its -60.
  EXPECT_EQ(zero_bias.cdr.read_map_of_ulong_to_pair_timestamp_long(std::nullopt, 0),
            (OrderedMap<std::uint32_t, TimestampBias>{{5, tsb(10, -60)}}));
  EXPECT_EQ(zero_bias.cdr.rd_ptr, 20u);

  // Without count or biases: 12 bytes an entry, the given bias for each.
  Reader bare("05 00 00 00 0A 00 00 00 00 00 00 00 06 00 00 00 01 00 00 00 00 00 00 00");
  // The given bias goes into both entries, and no long is read after the time stamps, so the two
  // entries end at 2 * 12 = 24.
  EXPECT_EQ(bare.cdr.read_map_of_ulong_to_pair_timestamp_long(2, SECONDS_PER_DAY),
            (OrderedMap<std::uint32_t, TimestampBias>{{5, tsb(10, 86400)}, {6, tsb(1, 86400)}}));
  EXPECT_EQ(bare.cdr.rd_ptr, 24u);

  // Count given, biases stored.
  Reader counted("05 00 00 00 0A 00 00 00 00 00 00 00 C4 FF FF FF");
  // With the count given, the first 4 bytes are already the key. Passing a count for data that
  // stores its own would shift the whole entry.
  EXPECT_EQ(counted.cdr.read_map_of_ulong_to_pair_timestamp_long(1),
            (OrderedMap<std::uint32_t, TimestampBias>{{5, tsb(10, -60)}}));

  // A given count of 0 reads nothing, even where a count follows.
  Reader none("01 00 00 00");
  // A count of 0 is a given count and differs from none given: the reader does not fall back to
  // the stored one, and the counter stays at 0.
  EXPECT_TRUE(none.cdr.read_map_of_ulong_to_pair_timestamp_long(0).empty());
  EXPECT_EQ(none.cdr.rd_ptr, 0u);
}

TEST(Maps, TimestampMapWrittenWithoutBiasesReadsWithGivenBias) {
  Writer w;
  w.cdr.write_map_ulong_to_pair_timestamp_long({{5, tsb(10, -60)}}, false, false);
  EXPECT_EQ(w.hex(), norm("05 00 00 00 0A 00 00 00 00 00 00 00"));
  Reader r(w.bytes());
  const auto m = r.cdr.read_map_of_ulong_to_pair_timestamp_long(1, 86400);
  // The bias of -60 is lost in this form. The reader puts the bias it was given in its place, so
  // the round trip keeps the times but not the biases.
  EXPECT_EQ(m, (OrderedMap<std::uint32_t, TimestampBias>{{5, tsb(10, 86400)}}));
}

TEST(Maps, MultisetMapReadInStreamOrder) {
  Reader r("02 00 00 00"
           "04 00 00 00 00 00 20 40 03 00 00 00 00 00 40 40 00 00 80 3F 00 00 00 40"  // 4 -> (2.5, 3 1 2)
           "01 00 00 00 00 00 80 3F 00 00 00 00");                                    // 1 -> (1.0, empty)
  const auto m = r.cdr.read_map_ulong_to_pair_float_multiset_of_float();
  ASSERT_EQ(m.size(), 2u);
  // Key 4 comes first as in the stream, and its floats also stay as stored, 3, 1, 2.
  EXPECT_EQ(m.begin()->first, 4u);
  EXPECT_EQ(m.at(4).avg, 2.5f);
  EXPECT_EQ(m.at(4).multiset, (FloatVector{3.0f, 1.0f, 2.0f}));
  // The vector of an entry may be empty; the entry itself is still there with its average.
  EXPECT_TRUE(m.at(1).multiset.empty());
}

TEST(Maps, EmptyMapsRead) {
  Reader r("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_TRUE(r.cdr.read_map_string_to_float().empty());
  EXPECT_TRUE(r.cdr.read_map_string_to_string().empty());
  EXPECT_TRUE(r.cdr.read_map_ulong_to_float().empty());
  EXPECT_TRUE(r.cdr.read_map_of_ulong_to_pair_timestamp_long().empty());
  EXPECT_TRUE(r.cdr.read_map_ulong_to_pair_float_multiset_of_float().empty());
  EXPECT_EQ(r.cdr.rd_ptr, 20u);
}

TEST(Maps, WriterStopsAtTheFirstFailingEntry) {
  Writer w;
  // Key 2 is added first but written second, because the writer goes by ascending keys. Its time
  // is one microsecond before MINDATE, so the seconds part is 0 and fits, and the microseconds
  // part is negative.
  const OrderedMap<std::uint32_t, TimestampBias> m = {{2, {MINDATE - 1, 0}}, {1, tsb(3, 0)}};
  EXPECT_THROW(w.cdr.write_map_ulong_to_pair_timestamp_long(m), RangeError);
  // What was written before the failure stays: a count of 2, one full entry and the start of
  // another. The writer takes nothing back, so the caller has to discard the stream.
  EXPECT_EQ(w.hex(), norm("02 00 00 00"                          // count
                          "01 00 00 00 03 00 00 00 00 00 00 00"  // 1 -> 3 s
                          "00 00 00 00"                          // bias
                          "02 00 00 00"                          // key 2
                          "00 00 00 00"));                       // seconds 0, then the microseconds fail
}

}  // namespace
}  // namespace tvo
