#pragma once
// The class registry, which turns any stored record into a record of the class its key names, and the
// unit container TVU, which groups records of any class under names.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tvo/ace.h"
#include "tvo/base.h"
#include "tvo/mdm.h"
#include "tvo/producer.h"
#include "tvo/values.h"

namespace tvo {

// An open file read as bytes, with the name it was opened with; what _produce takes for a named stream.
// The file's bytes are taken whole when it is opened, so the file itself is closed again at once.
class InputFile {
 public:
  // Fails as read_whole_file does: a missing file, a folder, a FIFO or a device is refused.
  explicit InputFile(const std::filesystem::path& path);
  // A named stream over bytes in memory.
  InputFile(std::string name, Bytes bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {}

  // The name as given, in the platform's encoding.
  const std::string& name() const { return name_; }
  std::size_t read(std::uint8_t* dst, std::size_t n);
  // Everything from the position on; the position moves to the end.
  std::span<const std::uint8_t> read_rest();

 private:
  std::string name_;
  Bytes bytes_;
  std::size_t pos_ = 0;
};

// Reads object from blob: the record of the class its envelope names, owned by the caller. The records
// read may take memory_limit bytes, by default record_memory_limit of the payload; past it the read fails
// with a ReadError.
std::unique_ptr<Object> read_blob(std::span<const std::uint8_t> blob,
                                  std::optional<std::uint64_t> memory_limit = std::nullopt);
// Reads object from file: as read_blob; the class key and source path come from the envelope.
std::unique_ptr<Object> read_file(const std::filesystem::path& filename);

// Produces a defaultly constructed Object or from other sources. This should not usually be called by
// user. The kinds of source, in the order in which a source that is more than one kind is taken:
//   1. a packed object: its class key;
//   2. an in-memory byte stream: an envelope read at its position (the stream moves past it);
//   3. an InputCDR: an envelope read at its position;
//   4. a named stream: the key is the extension of its name (see extension_key); its remaining bytes are
//      the envelope, and its name the source path;
//   5. a bare class key (producer.h): a record in its defaults.
// ValueError "Unknown class in _produce(): {}" for a key no class is registered under, after the envelope
// was read; ValueError "Cannot {}.__init({})" when a name's extension and its envelope name two classes.
std::unique_ptr<Object> _produce(const Packed_Object& po, std::optional<std::uint64_t> memory_limit = std::nullopt);
std::unique_ptr<Object> _produce(ByteStream& stream);
std::unique_ptr<Object> _produce(InputCDR& icdr);
std::unique_ptr<Object> _produce(InputFile& file);

// The class key a file name gives: the text after the last point of its last component ("/" and "\"
// separate), where a point with only points before it in that component does not count; "" without one.
std::string extension_key(std::string_view name);

// TVO_TVU: records of any class in named lists, with log messages and a dump flag. Each member is stored
// with its class key and, from class version 4, its own base header.
class TVU final : public Record<TVU> {
 public:
  static std::string Class_Name() { return "tvu"; }
  TVU() { clear(); }

  // In stream order; written in ascending name order.
  OrderedMap<std::string, ObjectVector<Object>> map;
  // From class version 3: priority, then source and message.
  std::vector<PairULongPairString> log_messages;
  bool dump = false;

  // Units inside units are read to this depth; deeper ones fail with a ReadError.
  static constexpr int kMaxNesting = 64;

  void clear() override;
  // The first member's name under "data", else under "dump", with ".tvu" for its extension; else the
  // base's name.
  std::string object_filename() const override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;

  // The first member under "data", still owned by the unit; nullptr when there is none.
  Object* data() const;
  // Adds a log line to TVU: (the priority's number, "Telvo-Pi", message), then sets dump. KeyError for a
  // priority name ACE_Log_Priority does not hold, and nothing changes.
  void log(const std::string& priority, const std::string& message, bool dump);
};

}  // namespace tvo
