/*
 * Runs the command-line converter: it expands file patterns, reads one record per file and exports
 * the chosen values below a target folder. The outer entry point wraps the whole run and turns an
 * escaping exception into a report on standard error and exit status 1. Inside, arguments are
 * parsed first, then the logger is set up, then the settings are filled in and handed unchanged to
 * the conversion of each file. A file that cannot be read, or whose export lacks a key, is logged
 * and passed over; other export errors end the run.
 */
#include "telvo_ec/app.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <typeinfo>

#include "brenik_helpers/log.h"
#include "brenik_helpers/version.h"
#include "platform/latin1.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "telvo_ec/exports.h"
#include "telvo_ec/patterns.h"
#include "tvo/acq_data.h"
#include "tvo/errors.h"
#include "tvo/event.h"
#include "tvo/factory.h"
#include "tvo/utils.h"

namespace telvo_ec {

// Stands in for the export list when the type is "event" and no values were named.
const std::vector<std::string> default_export = {
    "acqdata",     "admp_sec", "append", "axconfig", "axle_distance", "axle_time", "axle_bare_weight",
    "axle_weight", "category", "flags",  "groups",   "gvw",           "lane",      "prepend",
    "rcs",         "site",     "speed",  "subclass", "temp",          "timestamp", "tyre_type",
    "tzbias",      "vol"};

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAppPrefix = "Telvo Event Converter ";

// A record of another class than the --type text expects.
class RecordClassError : public tvo::Error {
 public:
  using Error::Error;
  // The word that error_report puts before the message.
  const char* kind() const noexcept override { return "TypeError"; }
};

// A valid sequence never decodes into U+DC80..U+DCFF, so a single code point from that range
// proves that the text is malformed.
bool valid_utf8(std::string_view text) {
  for (char32_t cp : platform::decode_utf8(text))
    if (cp >= 0xDC80 && cp <= 0xDCFF) return false;
  return true;
}

// Messages are UTF-8, but texts that come from records may still be their Latin-1 bytes.
std::string message_text(std::string_view message) {
  // A lone 0xE9 is malformed as UTF-8 and so is converted to 0xC3 0xA9; well-formed text passes
  // unchanged.
  return valid_utf8(message) ? std::string(message) : platform::latin1_to_utf8(message);
}

std::string demangled(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence the deleter free. If it fails, the mangled
  // name is used.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The error number of a failure of the file system; 0 (no kind of its own) for codes of other kinds.
int os_errno(const std::error_code& code) {
  // The same number means something else in another category, so values from elsewhere must not
  // pass as errno.
  const bool os = code.category() == std::generic_category() || code.category() == std::system_category();
  return os ? code.value() : 0;
}

std::string filesystem_message(const fs::filesystem_error& e) {
  std::string message = fmt::format("[Errno {}] {}", e.code().value(), e.code().message());
  // The error may carry no path, one, or two, as for an operation with a source and a target;
  // empty ones are left out.
  if (!e.path1().empty()) message += fmt::format(": '{}'", e.path1().string());
  if (!e.path2().empty()) message += fmt::format(" -> '{}'", e.path2().string());
  return message;
}

// The list form of the export-list line: ['a', 'b'].
std::string list_text(const std::vector<std::string>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) text += ", ";
    text += platform::quoted_repr(values[i]);
  }
  return text + "]";
}

// Limits the 64-bit argument before narrowing, so 5000000000 becomes INT_MAX and does not wrap to
// an unrelated level.
int clamp_level(std::int64_t level) {
  return static_cast<int>(std::clamp<std::int64_t>(level, INT_MIN, INT_MAX));
}

// The options of one run with defaults already resolved; shared read-only by all conversions.
struct Settings {
  std::vector<std::string> export_list;
  std::string type;
  fs::path exportdir;
  bool confs = false;
  bool diag = false;
  bool shortname = false;
};

template <class T>
const T& record_as(const tvo::Object& record, std::string_view expected) {
  // The pointer form of the cast yields null on a mismatch, which lets the error name both the
  // expected and the actual class. Classes derived from T are accepted too.
  if (const auto* typed = dynamic_cast<const T*>(&record)) return *typed;
  throw RecordClassError(fmt::format("Expected a record of class '{}', got one of class '{}'", expected,
                                     message_text(record.class_name())));
}

void export_event(const tvo::Object& record, const fs::path& target_folder, const Settings& s) {
  // Created ahead of the exports, which write into it.
  fs::create_directories(target_folder);
  const auto& event = record_as<tvo::Event>(record, "event");
  // Filled exactly when shortname is off. The dereference further down relies on this same
  // condition, so the two must change together. It also means that --confs has no effect together
  // with --shortname.
  std::optional<Confs> confs;
  if (!s.shortname) {
    confs = get_confs(event);
    if (s.confs) export_confs(*confs, target_folder);
  }
  // Depends on the flag alone; the export list plays no part in it.
  if (s.diag) {
    for (const auto& [name, acquisition] : event.diag) {
      // Refused before anything is written for it when the name would lead out of the folder.
      export_acqdata_values(acquisition->a, target_folder, plain_file_name(name, ".tsv"), nullptr, true);
    }
  }
  // Handled apart from the other values because its output depends on the configurations and the
  // shortname flag.
  if (std::find(s.export_list.begin(), s.export_list.end(), "acqdata") != s.export_list.end()) {
    if (s.shortname)
      export_acqdata_values(event.acqdata.a, target_folder, "acqdata.tsv", nullptr, true);
    else
      export_acqdata_values(event.acqdata.a, target_folder, "acqdata.tsv", &*confs, false);
  }
  export_non_acqdata_values(event, target_folder, s.export_list);
}

void convert_file(const fs::path& object_file, const Settings& s) {
  // Only the last extension goes: "in/a.b.dat" gives "a.b". It names the output folder of an event
  // or the output file of an acqdata record.
  const fs::path timestamp = object_file.stem();
  std::unique_ptr<tvo::Object> record;
  try {
    // The file's bytes go as soon as the record is made: memory follows the record alone.
    record = tvo::read_blob(tvo::read_whole_file(object_file));
  } catch (const std::exception& e) {
    LOG_ERROR("An error occurred while trying to open file {}: {}. File skipped.", object_file.string(),
              message_text(e.what()));
    // Returning normally lets the loop in run_converter go on with the next file.
    return;
  } catch (...) {
    LOG_ERROR("An error occurred while trying to open file {}: {}. File skipped.", object_file.string(),
              "an error of unknown kind");
    return;
  }
  // Only a missing key is handled here. A record of the wrong class or a failure to write passes
  // through to run and ends the run with the remaining files unconverted.
  try {
    if (s.type == "event") {
      // Joined as path values join: "." parts drop out, so an export folder "." gives "<stem>".
      export_event(*record, platform::path_from_text((s.exportdir / timestamp).native()), s);
    } else if (s.type == "acqdata") {
      // An acqdata record gets no folder of its own: "r7.dat" becomes "r7.tsv" directly in the
      // export folder.
      const auto& acquisition = record_as<tvo::ACQ_Data>(*record, "acqdata");
      export_acqdata_values(acquisition.a, s.exportdir, timestamp.string() + ".tsv");
    }
  } catch (const tvo::KeyError& e) {
    LOG_ERROR("Failed to parse {}: {}", timestamp.string(), message_text(e.what()));
  }
}

}  // namespace

std::string executable_folder_name() {
  // The link /proc/self/exe leads to the running program, so the result depends neither on argv[0]
  // nor on the working directory. read_symlink throws on failure, which version_full absorbs.
  const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
  // The root folder has no last name of its own: it is its own last component.
  return folder.has_filename() ? folder.filename().string() : folder.string();
}

// Tries the library's version, then the folder name, then settles for an empty text. Failures are
// swallowed because the version only decorates the log lines and must not stop a run.
std::string version_full() {
  try {
    return brenik_helpers::get_version();
  } catch (...) {
  }
  try {
    return executable_folder_name();
  } catch (...) {
    return "";
  }
}

std::string app_name(std::string_view version_full) {
  return std::string(kAppPrefix) + std::string(version_full);
}

// The option names here are the keys by which run_converter fetches the values, so "--confs" is
// read back as "confs"; renaming one requires changing both places.
platform::ArgumentParser make_parser(std::string prog) {
  using platform::ArgAction;
  using platform::Nargs;
  platform::ArgumentParser p(std::move(prog));
  p.add_argument({"filepath"},
                 {.nargs = Nargs::one_or_more(), .help = "files (glob) that we want to process"});
  p.add_argument({"exportdir"}, {.help = "directory that exported data should be saved to"});
  p.add_argument(
      {"-c", "--confs"},
      {.action = ArgAction::StoreTrue,
       .help = "passing this will cause the application to export all configuration files from event"});
  p.add_argument({"-d", "--debug"}, {.nargs = Nargs::optional(),
                                     .type = platform::ArgType::Integer,
                                     .default_value = std::int64_t{20},
                                     .const_value = std::int64_t{10},
                                     .help = "run application with debug output"});
  // The empty default marks the option as not given. The real default depends on the type and so
  // is chosen after parsing.
  p.add_argument({"-e", "--export"}, {.nargs = Nargs::one_or_more(),
                                      .default_value = std::vector<std::string>{},
                                      .help = "list of values we want to export"});
  p.add_argument({"-t", "--type"},
                 {.default_value = std::string("event"), .help = "type of the input files"});
  p.add_argument({"--diag"},
                 {.action = ArgAction::StoreTrue,
                  .help = "passing this will cause the application to export all partial acq_data objects"});
  // Still accepted, so command lines that pass it keep working; its one effect is a logged
  // warning.
  p.add_argument({"--noprompt"}, {.action = ArgAction::StoreTrue, .help = "deprecated"});
  p.add_argument(
      {"--shortname"},
      {.action = ArgAction::StoreTrue,
       .help = "passing this will cause acqdata shortname to be used instead of using configuration "
               "files for column names"});
  return p;
}

// Rethrows the stored exception to sort it by type; the first matching handler wins, so derived
// types must stand before their bases: filesystem_error before system_error, and both before
// std::exception. File system and system errors are turned into the library's own error and sent
// through the function once more, which gives them the same form as errors raised by the library.
std::string error_report(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PatternError& e) {
    return fmt::format("{}: {}: {}\n", e.kind(), e.what(), platform::quoted_repr(e.pattern()));
  } catch (const tvo::Error& e) {
    return fmt::format("{}: {}\n", e.kind(), message_text(e.what()));
  } catch (const fs::filesystem_error& e) {
    // Named as the library names the same failure.
    return error_report(tvo::os_error(os_errno(e.code()), filesystem_message(e)));
  } catch (const std::system_error& e) {
    return error_report(tvo::os_error(os_errno(e.code()),
                                      fmt::format("[Errno {}] {}", e.code().value(), e.code().message())));
  } catch (const std::bad_alloc&) {
    // A fixed text, as formatting a message would need memory too.
    return "MemoryError: out of memory\n";
  } catch (const std::exception& e) {
    // typeid on the reference gives the type actually thrown, not std::exception.
    return fmt::format("{}: {}\n", demangled(typeid(e)), message_text(e.what()));
  } catch (...) {
    return "Error: an error of unknown kind\n";
  }
}

namespace {

// A standard descriptor that the program was started without would be taken by the first file it opens,
// and console lines would then go into that file: each closed one is opened on /dev/null first.
void open_closed_standard_descriptors() {
  // The ascending order matters: open takes the lowest free number, which equals fd only once the
  // lower ones are in use.
  for (int fd = 0; fd <= 2; ++fd) {
    // EBADF is the sign of a closed descriptor; one that is open is left as it is.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is taken, and that is fd: the ones below it are open by now.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0) tvo::throw_os_error(errno, "/dev/null");
  }
}

int run_converter(int argc, char** argv) {
  // Has to come before anything that may open a file, such as the logger.
  open_closed_standard_descriptors();
  const std::string version = version_full();
  const std::string app = app_name(version);

  const platform::ArgumentParser parser =
      make_parser(platform::program_name(argc > 0 ? argv[0] : "telvo_ec"));
  // Skips the program name. With argc 0 the minimum is 0 and the range is empty instead of
  // starting beyond its end.
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  platform::ParseOutcome parsed = parser.parse_or_report(arguments, std::cout, std::cerr);
  // No arguments means that the parser has ended the run itself and supplies the status to exit
  // with.
  if (!parsed.args) return parsed.exit_status;
  const platform::Namespace& args = *parsed.args;

  const int level = clamp_level(args.integer("debug"));
  // Every log line of this function comes after this call; the one level governs both the log and
  // the console.
  brenik_helpers::init_logger("", {.level = level,
                                   .to_console = true,
                                   .console_level = level,
                                   .log_to = std::string("telvo_ec"),
                                   .no_date = true});

  if (args.flag("noprompt"))
    LOG_WARNING("Argument --noprompt is deprecated. It is now default functionality.");

  Settings s;
  s.type = args.text("type");
  s.export_list = args.texts("export");
  if (s.export_list.empty()) {
    // A type other than "event" falls back to "acqdata" alone.
    s.export_list = s.type == "event" ? default_export : std::vector<std::string>{"acqdata"};
  } else if (s.type == "acqdata" && s.export_list != std::vector<std::string>{"acqdata"}) {
    // The list must equal the single entry "acqdata": "-e acqdata" passes, while "-e acqdata
    // speed" ends here.
    throw tvo::ValueError(
        "Cannot export other values than 'acqdata' when the input files are of type 'acqdata'");
  }
  s.confs = args.flag("confs");
  s.diag = args.flag("diag");
  s.shortname = args.flag("shortname");
  const std::string& exportdir = args.text("exportdir");
  // The start line shows the text as typed; the folder is its path value ("" and "./" are ".").
  s.exportdir = platform::path_from_text(exportdir);

  LOG_INFO("{} started. Exporting to \"{}\".", app, exportdir);
  // Expanded before the export folder is created, so an exception at this point leaves no new
  // folder behind.
  const std::vector<fs::path> filepaths = input_paths(args.texts("filepath"), s.type);
  LOG_INFO("Exporting the following values: {}", list_text(s.export_list));
  // An existing folder is no error. Records of type acqdata need this step, as they are written
  // straight into the folder.
  fs::create_directories(s.exportdir);

  for (const fs::path& object_file : filepaths) convert_file(object_file, s);

  LOG_INFO("{} exited.", app);
  // Skipped files do not alter the status; they show up in the log alone.
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  try {
    return run_converter(argc, argv);
  } catch (...) {
    // Built first, while the exception is still the current one.
    const std::string report = error_report(std::current_exception());
    try {
      // Sends buffered normal output ahead of the report.
      std::cout.flush();
      std::cerr << report << std::flush;
    } catch (...) {
    }
    return 1;
  }
}

}  // namespace telvo_ec
