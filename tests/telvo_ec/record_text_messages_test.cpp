// Error messages that quote a text from a record: whole up to 200 characters, else the first 200 and the
// length, at every place that builds such a message.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/config_store.h"
#include "platform/latin1.h"
#include "telvo_ec/converter_fixture.h"
#include "telvo_ec/exports.h"
#include "tvo/conf.h"
#include "tvo/factory.h"
#include "tvo/record_test_util.h"
#include "tvo/vehicle.h"

namespace telvo_ec {
namespace {

// What a message shows of a text without quotes or escapes.
std::string shown(const std::string& text) {
  // The cut is strict: a text of 200 characters comes back unchanged, one of 201 as its first 200
  // followed by "... (201 characters in all)". The count is of bytes, which for Latin-1 record
  // text is the same as characters.
  if (text.size() <= 200) return text;
  return text.substr(0, 200) + "... (" + std::to_string(text.size()) + " characters in all)";
}
std::string quoted(const std::string& text) {
  if (text.size() <= 200) return "'" + text + "'";
  // The closing quote stands before the dots, so the dots and the length cannot be taken for part
  // of the quoted text.
  return "'" + text.substr(0, 200) + "'... (" + std::to_string(text.size()) + " characters in all)";
}

// Returns "no error" when nothing is thrown, so a call that wrongly succeeds shows up as a text
// mismatch. Exceptions not derived from tvo::Error pass through and fail the test by themselves.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const tvo::Error& e) {
    return e.what();
  }
  return "no error";
}

// Takes the object by value, so callers can hand over a temporary or a copy they have changed. The
// bytes are taken from the stream after marshal() has written through the CDR writer on it.
tvo::Bytes envelope(tvo::Packed_Object po, bool compress) {
  tvo::ByteStream s;
  tvo::OutputCDR o(s);
  po.marshal(o, compress);
  return s.take();
}

std::string read_blob_error(const tvo::Bytes& blob) {
  return message_of([&] { tvo::read_blob(blob); });
}

// A vehicle below class version 42 (no byte count) whose stream ends after its groups text.
tvo::Bytes vehicle_with_groups_text(const std::string& text) {
  // The writes follow the order in which the vehicle reader takes its fields. With zero axles the
  // groups text comes straight after the count, and its error has to be raised before the reader
  // asks for anything beyond it.
  tvo::ByteStream s;
  tvo::OutputCDR o(s);
  o.write_timestamp(tvo::MINDATE);
  o.write_float(0.0);
  o.write_ulong(0);  // subclass
  o.write_ulong(0);  // no axles
  o.write_string(text);
  // Compression matters to the 20 MiB test below, where a long run of one letter has to shrink to
  // a small blob.
  return envelope(tvo::test::packed_at<tvo::Vehicle>(s.take(), 41), true);
}

// The key is the last thing in the stream, so the unknown class has to be reported before the
// reader wants any data of that member.
tvo::Bytes unit_with_member_key(const std::string& key) {
  tvo::ByteStream s;
  tvo::OutputCDR o(s);
  o.write_ulong(1);
  o.write_string("data");
  o.write_ulong(1);
  o.write_string(key);
  return envelope(tvo::test::packed_at<tvo::TVU>(s.take(), tvo::OBJECT_VERSION), true);
}

std::string store_error(const std::string& value, const std::function<void(platform::ConfigStore&)>& f) {
  platform::ConfigStore store;
  store.add_section("s");
  // Both set() and the callback run inside message_of, so a value refused when stored and one
  // refused when read are reported the same way. The store is new for each call.
  return message_of([&] {
    store.set("s", "o", value);
    f(store);
  });
}
std::string get_error(const std::string& value) {
  return store_error(value, [](platform::ConfigStore& store) { store.get("s", "o"); });
}

// One place that builds such a message. The three functions are chained by the test: text(n) makes
// the input, message(text) provokes the error and expected(text) rebuilds the wording from the
// same input.
struct Site {
  const char* name;
  // The record text of n characters that fails there, and the message expected for it.
  std::function<std::string(std::size_t n)> text;
  std::function<std::string(const std::string& text)> message;
  std::function<std::string(const std::string& text)> expected;
  friend void PrintTo(const Site& site, std::ostream* out) { *out << site.name; }
};

const Site kSites[] = {
    {"groups_text", [](std::size_t n) { return std::string(n - 1, 'A') + "-"; },
     [](const std::string& t) { return read_blob_error(vehicle_with_groups_text(t)); },
     [](const std::string& t) {
       // Positions count from zero and the bad character is the last one, so for n = 12 the
       // message names position 11. For longer texts it lies beyond the part that is quoted.
       return "Invalid groups text " + quoted(t) + ": '-' at position " + std::to_string(t.size() - 1) +
              " is no base-36 digit";
     }},
    // Latin-1 letters are one character each and appear in UTF-8.
    {"class_key", [](std::size_t n) { return std::string(n, '\xE9'); },
     [](const std::string& t) {
       // A valid axle is packed first and then renamed, so the envelope is well formed and the
       // class name alone is at fault.
       tvo::Packed_Object po(tvo::Axle{});
       po.class_name = t;
       return read_blob_error(envelope(po, false));
     },
     [](const std::string& t) {
       // The text is cut before it is converted. 201 letters of one Latin-1 byte give 200 letters,
       // 400 bytes in UTF-8, and the length 201; converting first would double the count.
       return "Unknown class in _produce(): " + platform::latin1_to_utf8(shown(t));
     }},
    {"unit_member_key", [](std::size_t n) { return std::string(n, 'k'); },
     [](const std::string& t) { return read_blob_error(unit_with_member_key(t)); },
     [](const std::string& t) { return "Unknown class in _produce(): " + shown(t); }},
    {"other_class_key", [](std::size_t n) { return std::string(n, 'k'); },
     [](const std::string& t) {
       tvo::Packed_Object po(tvo::Axle{});
       po.class_name = t;
       return message_of([&] { tvo::Vehicle::from_packed(po); });
     },
     [](const std::string& t) { return "Cannot vehicle.__init(" + shown(t) + ")"; }},
    {"conf_record_line", [](std::size_t n) { return std::string(n, 'x'); },
     [](const std::string& t) {
       // The text has no equals sign, so the line splits into one part instead of three.
       tvo::Conf conf;
       conf.contents = t;
       return message_of([&] { conf.conf(); });
     },
     [](const std::string& t) {
       return "Configuration line 1 has 1 part where section=option=value needs 3: " + quoted(t);
     }},
    {"converted_conf_line", [](std::size_t n) { return std::string(n, 'x'); },
     [](const std::string& t) { return message_of([&] { convert_conf(t); }); },
     [](const std::string& t) {
       return "Configuration line 1 has 1 part, section=option=value needs 3: " + quoted(t);
     }},
    {"stray_percent", [](std::size_t n) { return std::string(n - 1, 'v') + "%"; },
     [](const std::string& t) { return store_error(t, [](platform::ConfigStore&) {}); },
     [](const std::string& t) {
       // The callback is empty because set() itself refuses the lone percent sign at the end.
       return "invalid interpolation syntax in " + quoted(t) + " at position " + std::to_string(t.size() - 1);
     }},
    {"bad_reference", [](std::size_t n) { return "%(a)%%s" + std::string(n - 7, 'v'); }, get_error,
     [](const std::string& t) { return "bad interpolation variable reference " + quoted(t); }},
    {"missing_option", [](std::size_t n) { return "%(nowhere)s" + std::string(n - 11, 'v'); }, get_error,
     [](const std::string& t) {
       // The reference "%(nowhere)s" is 11 characters long, so n = 12 leaves a single filler
       // letter after it.
       return "Bad value substitution: option 'o' in section 's' contains an interpolation key 'nowhere' "
              "which "
              "is not a valid option name. Raw value: " +
              quoted(t);
     }},
    {"recursion", [](std::size_t n) { return "%(o)s" + std::string(n - 5, 'v'); }, get_error,
     [](const std::string& t) {
       // The option refers to itself, so each substitution brings in another reference until the
       // limit of 10 steps is hit.
       return "Recursion limit exceeded in value substitution: option 'o' in section 's' contains an "
              "interpolation key which cannot be substituted in 10 steps. Raw value: " +
              quoted(t);
     }},
    {"substitution_too_large", [](std::size_t n) { return "%(big)s" + std::string(n - 7, 'v'); },
     [](const std::string& t) {
       return store_error(t, [](platform::ConfigStore& store) {
         // 2^21 is 2097152 bytes, twice the 1048576 allowed. The referenced option is added after
         // the one that names it, so the reference is resolved at get().
         store.set("s", "big", std::string(std::size_t{1} << 21, 'b'));
         store.get("s", "o");
       });
     },
     [](const std::string& t) {
       return "Value substitution too large: option 'o' in section 's' needs more than 1048576 bytes beyond "
              "its raw value. Raw value: " +
              quoted(t);
     }},
    {"boolean", [](std::size_t n) { return std::string(n, 'y'); },
     [](const std::string& t) {
       return store_error(t, [](platform::ConfigStore& store) { store.getboolean("s", "o"); });
     },
     [](const std::string& t) { return "Not a boolean: " + shown(t); }},
    {"configuration_name", [](std::size_t n) { return std::string(n, 'c'); },
     [](const std::string& t) { return message_of([&] { conf_at(Confs{}, t); }); }, quoted},
    {"file_name", [](std::size_t n) { return "a/" + std::string(n - 2, 'b'); },
     [](const std::string& t) { return message_of([&] { plain_file_name(t, ".conf"); }); },
     [](const std::string& t) { return quoted(t) + " is not a plain file name; nothing is written for it"; }},
};

class RecordTextInMessage : public testing::TestWithParam<Site> {};

TEST_P(RecordTextInMessage, QuotesAtMost200Characters) {
  const Site& site = GetParam();
  // 12 keeps the longest fixed head, 11 characters, from making the filler length wrap below zero.
  // 200 is the last length shown whole, 201 the first one cut, and 2^20 shows that the message
  // does not grow with its text.
  for (std::size_t n : {std::size_t{12}, std::size_t{200}, std::size_t{201}, std::size_t{1} << 20}) {
    SCOPED_TRACE(n);
    const std::string text = site.text(n);
    ASSERT_EQ(text.size(), n);
    const std::string message = site.message(text);
    EXPECT_EQ(message, site.expected(text));
    // The bound leaves room for 200 letters of two UTF-8 bytes each plus the fixed wording.
    EXPECT_LT(message.size(), 700u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sites, RecordTextInMessage, testing::ValuesIn(kSites),
                         [](const auto& info) { return std::string(info.param.name); });

// A groups text of 20 MiB inflates from a small file; the run's report of it stays one short line, so the
// start and export-list lines stay in the log.
class LongRecordText : public test_support::ConverterTest {};

TEST_F(LongRecordText, SkippedFileIsReportedInOneShortLine) {
  // 20 << 20 is 20971520 letters, so the text has 20971521 characters and the bad one sits at
  // position 20971520, the two numbers in the expected log line.
  const std::string text = std::string(std::size_t{20} << 20, 'A') + "-";
  const tvo::Bytes blob = vehicle_with_groups_text(text);
  ASSERT_LT(blob.size(), 64'000u);
  file("in/a.event", std::string(blob.begin(), blob.end()));
  const test_support::RunResult r = run({"in/*.event", "out", "-e", "speed"});
  // A file that cannot be read is skipped and does not turn the run into a failure.
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.err.size(), 2000u);
  expect_logged(r, test_support::start_line("out") + test_support::export_line("['speed']") +
                       test_support::app_line("ERROR",
                                              "An error occurred while trying to open file in/a.event: "
                                              "Invalid groups text '" +
                                                  std::string(200, 'A') +
                                                  "'... (20971521 characters in all): '-' at position "
                                                  "20971520 is no base-36 digit. File skipped.") +
                       test_support::exit_line());
}

}  // namespace
}  // namespace telvo_ec
