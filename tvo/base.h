#pragma once
// The record base class with its versioned read/write protocol, and the envelope of a stored record.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tvo/ace.h"
#include "tvo/constants.h"
#include "tvo/datetime.h"
#include "tvo/values.h"

namespace tvo {

class Object;

// The envelope of one stored record: class key, class version, file name, source path, priority,
// payload (raw or zlib) and trace.
class Packed_Object {
 public:
  std::string class_name;
  std::uint32_t class_version = 0;
  std::string object_filename;
  std::optional<std::string> source_filepath;
  std::uint32_t msg_priority = 0;
  std::uint32_t zbuflen = 0;
  std::uint32_t buflen = 0;
  Bytes buf;
  std::vector<std::string> tcp_trace;

  // There is no empty envelope: throws ValueError "{} does not have a default constructor".
  Packed_Object();
  // Reads an envelope at the reader's position; the source path is the stored one.
  explicit Packed_Object(InputCDR& icdr);
  // Reads an envelope from an in-memory stream at its position; the source path becomes "".
  explicit Packed_Object(ByteStream& stream);
  // Packs a record, uncompressed.
  explicit Packed_Object(const Object& src);
  // Reads all of an open file's remaining bytes; the source path becomes the name the file was opened with,
  // as a record text (record_text_of_name).
  static Packed_Object from_file(const std::filesystem::path& path);
  // As from_file, over bytes already read from the file named name (as the platform gives it).
  static Packed_Object from_file_bytes(std::span<const std::uint8_t> bytes, const std::string& name);
  // As the constructor from an in-memory stream, but a raw payload is not copied: buf stays empty and
  // payload() views the payload in the stream's bytes, which must outlive the packed object and stay
  // unwritten. A compressed payload is inflated into buf as always.
  static Packed_Object borrow(ByteStream& stream);
  // As the constructor from a reader (the source path is the stored one), with a raw payload viewed in the
  // reader's bytes as borrow(stream) does it.
  static Packed_Object borrow(InputCDR& icdr);

  // The payload as stored: buf, or the bytes that a borrowed packed object views.
  std::span<const std::uint8_t> payload() const { return borrowed_ ? view_ : std::span<const std::uint8_t>(buf); }

  void demarshal(InputCDR& icdr);
  void pack(const Object& src, bool compress = false);
  void marshal(OutputCDR& ocdr, bool compress = false);

 private:
  struct NoInit {};
  explicit Packed_Object(NoInit) {}
  void read_envelope(InputCDR& icdr, bool borrow);
  std::span<const std::uint8_t> view_;
  bool borrowed_ = false;
  friend class Object;
  // The file name source_filepath was read from, when it has no ISO-8859-1 form (see Object).
  std::optional<std::string> unencodable_source_;
};

// zlib in one step each way, at the default level.
Bytes zlib_compress(std::span<const std::uint8_t> raw);
// The most a payload may inflate to: what the envelope's raw size can describe.
constexpr std::uint64_t kMaxInflatedSize = 0xFFFFFFFFu;
// Throws DecompressionError for anything that is not one complete zlib stream, or that inflates to more
// than max_size bytes; size_hint is only a hint.
Bytes zlib_decompress(std::span<const std::uint8_t> z, std::size_t size_hint = 0,
                      std::uint64_t max_size = kMaxInflatedSize);

// What the records read from a payload of that many bytes may take in memory (InputCDR::limit_memory).
// With the file's bytes and the payload itself, reading one file then takes at most about 4 times its
// payload and 64 MiB.
constexpr std::uint64_t record_memory_limit(std::uint64_t payload_size) {
  return 2 * payload_size + (32u << 20);
}

// A reader for the envelope at the stream's position. The envelope's own texts, its trace above all, may take
// as much memory as the stream holds and 32 MiB.
InputCDR envelope_reader(ByteStream& stream);

// Base of every record class. A record class derives through Record<Derived>, which supplies the class key
// and the construction from a source.
class Object {
 public:
  DateTime tmstmp;
  std::optional<std::string> source_filepath;
  std::vector<std::string> tcp_trace;
  std::optional<std::uint32_t> source_class_version;

  virtual ~Object() = default;

  virtual std::string class_name() const = 0;
  // Bytes the record itself takes, without what its fields hold on the heap.
  virtual std::size_t object_size() const = 0;
  virtual void clear();
  std::uint32_t class_version() const { return OBJECT_VERSION; }
  virtual std::string object_filename() const;
  void base_demarshal(InputCDR& icdr, std::uint32_t class_version);
  Object& demarshal(InputCDR& icdr, std::uint32_t class_version);
  virtual void derived_demarshal(InputCDR& icdr, std::uint32_t class_version);
  void base_marshal(OutputCDR& ocdr) const;
  void marshal(OutputCDR& ocdr) const;
  virtual void derived_marshal(OutputCDR& ocdr) const;
  // Without a name the file is named by object_filename(); compressed by default.
  void write_file(const std::optional<std::filesystem::path>& filename = std::nullopt, bool compress = true) const;
  Bytes write_blob(bool compress = false) const;
  // With a stream the envelope goes onto it and nothing is returned; without one its bytes are returned.
  std::optional<Bytes> _write_to_stream(ByteStream* f = nullptr, bool compress = false) const;

  // Text form of the record's own class, for messages.
  std::string type_name() const;

  // Construction from a source, run once the record class is complete. Reads po.payload(), with the
  // memory the record may take limited to memory_limit, by default record_memory_limit of the payload.
  void load(const Packed_Object& po, const std::string& own_class_name,
            std::optional<std::uint64_t> memory_limit = std::nullopt);

 protected:
  // No source: the current local time, no source path, an empty trace.
  Object() : tmstmp(DateTime::now()) {}
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
  Object(Object&&) = default;
  Object& operator=(Object&&) = default;

 private:
  friend class Packed_Object;
  // The file name the record was read from, when that name has no ISO-8859-1 form: source_filepath then
  // holds its bytes unchanged. While it still does, the source path (and a default file name cut from it)
  // is written as the name's characters, so writing fails with EncodingError instead of renaming the file.
  std::optional<std::string> unencodable_source_;
};

// Supplies class_name() and the constructors from a source for a record class that defines
// static std::string Class_Name().
template <class Derived>
class Record : public Object {
 public:
  std::string class_name() const override { return Derived::Class_Name(); }
  std::size_t object_size() const override { return sizeof(Derived); }

  static std::unique_ptr<Derived> from_packed(const Packed_Object& po,
                                              std::optional<std::uint64_t> memory_limit = std::nullopt) {
    auto r = std::make_unique<Derived>();
    r->load(po, Derived::Class_Name(), memory_limit);
    return r;
  }
  // An in-memory stream holding an envelope (source path ""); a raw payload is read where it lies.
  static std::unique_ptr<Derived> from_stream(ByteStream& stream) {
    return from_packed(Packed_Object::borrow(stream));
  }
  static std::unique_ptr<Derived> from_blob(std::span<const std::uint8_t> bytes) {
    ByteStream s = ByteStream::view(bytes);
    return from_stream(s);
  }
  // An open file (source path: the name it was opened with).
  static std::unique_ptr<Derived> from_file(const std::filesystem::path& path) {
    return from_packed(Packed_Object::from_file(path));
  }

 protected:
  Record() = default;
};

}  // namespace tvo
