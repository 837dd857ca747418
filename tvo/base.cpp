#include "tvo/base.h"

#include <cxxabi.h>
#include <fmt/format.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <typeinfo>

#include "platform/repr.h"
#include "platform/utf8.h"
#include "tvo/errors.h"
#include "tvo/utils.h"

namespace tvo {
namespace {

std::string demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

// A stored raw size is believed up to this many bytes: a false one then costs at most that much memory, which
// is of the order of the file's own bytes.
std::uint64_t trusted_raw_size(std::size_t compressed) { return 2ull * compressed + (32u << 20); }

[[noreturn]] void inflate_failed(int rc, const char* msg) {
  if (rc == Z_BUF_ERROR)
    throw DecompressionError("Error -5 while decompressing data: incomplete or truncated stream");
  throw DecompressionError(fmt::format("Error {} while decompressing data: {}", rc, msg ? msg : ""));
}

// One zlib stream, inflated piece by piece into buffers of the caller's.
class Inflater {
 public:
  explicit Inflater(std::span<const std::uint8_t> z) {
    if (inflateInit(&zs_) != Z_OK) throw DecompressionError("Error while preparing to decompress data");
    zs_.next_in = const_cast<Bytef*>(z.data());
    zs_.avail_in = static_cast<uInt>(z.size());
  }
  ~Inflater() { inflateEnd(&zs_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Fills dst[0, room) as far as the stream goes; the bytes written. ended() tells whether the stream is
  // complete; a stream that stops short or is no zlib data throws DecompressionError.
  std::size_t fill(std::uint8_t* dst, std::size_t room) {
    std::size_t produced = 0;
    do {
      const std::size_t left = room - produced;
      const uInt chunk = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
      // zlib refuses a null buffer even when there is no room to fill.
      zs_.next_out = dst ? dst + produced : &spare_;
      zs_.avail_out = chunk;
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      produced += chunk - zs_.avail_out;
      if (rc == Z_STREAM_END) {
        ended_ = true;
        return produced;
      }
      // With no room left, a call without output space still takes the stream's end and check value.
      if (rc == Z_BUF_ERROR && chunk == 0) return produced;
      if (rc != Z_OK) inflate_failed(rc, zs_.msg);
    } while (true);
  }
  bool ended() const { return ended_; }

 private:
  z_stream zs_{};
  bool ended_ = false;
  Bytef spare_ = 0;
};

// The size the stream inflates to, found without keeping what it inflates to.
std::uint64_t inflated_size(std::span<const std::uint8_t> z, std::uint64_t max_size) {
  Inflater inflater(z);
  std::vector<std::uint8_t> scratch(256 * 1024);
  std::uint64_t total = 0;
  while (!inflater.ended()) {
    total += inflater.fill(scratch.data(), scratch.size());
    if (total > max_size)
      throw DecompressionError(
          fmt::format("Error while decompressing data: the payload inflates to more than {} bytes", max_size));
  }
  return total;
}

// A payload size as the envelope stores it; one that a ulong cannot hold is refused, never cut.
std::uint32_t stored_size(std::uint64_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw RangeError(fmt::format("ulong out of range: {}", n));
  return static_cast<std::uint32_t>(n);
}

// The payload: the record's time stamp, then its byte count and fields.
void write_payload(OutputCDR& ocdr, const Object& src) {
  ocdr.write_timestamp(src.tmstmp);
  src.marshal(ocdr);
}

// A first pass that only counts, so a payload is built in one allocation and copied once.
std::uint64_t payload_size(const Object& src) {
  ByteStream sizing = ByteStream::counting();
  OutputCDR count(sizing);
  write_payload(count, src);
  return count.wr_ptr;
}

// The file name with no ISO-8859-1 form that a source path was read from, while the path still holds it.
const std::string* unencodable_name(const std::optional<std::string>& source_filepath,
                                    const std::optional<std::string>& unencodable_source) {
  return unencodable_source && source_filepath == unencodable_source ? &*unencodable_source : nullptr;
}

// A text that stands for such a name (the name itself, or a tail of it cut at a folder separator, as the
// default file name is) is written as the name's characters, so it fails as they do. Every other text is
// written as its bytes.
void write_text(OutputCDR& ocdr, const std::string& text, const std::string* name) {
  if (name && name->ends_with(text)) {
    const std::size_t cut = name->size() - text.size();
    if (cut == 0 || (*name)[cut - 1] == '/' || (*name)[cut - 1] == '\\') {
      ocdr.write_string(std::u32string_view(platform::decode_utf8(text)));
      return;
    }
  }
  ocdr.write_string(text);
}

void write_text(OutputCDR& ocdr, const std::optional<std::string>& text, const std::string* name) {
  if (text)
    write_text(ocdr, *text, name);
  else
    ocdr.write_string(text);
}

}  // namespace

// ---- zlib -------------------------------------------------------------------------------------------

Bytes zlib_compress(std::span<const std::uint8_t> raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  const int rc = compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) throw ValueError(fmt::format("Error {} while compressing data", rc));
  out.resize(n);
  return out;
}

Bytes zlib_decompress(std::span<const std::uint8_t> z, std::size_t size_hint, std::uint64_t max_size) {
  if (size_hint != 0 && size_hint <= trusted_raw_size(z.size()) && size_hint <= max_size) {
    // The usual case, one pass: the stored raw size is right.
    Bytes out(size_hint);
    Inflater inflater(z);
    const std::size_t produced = inflater.fill(out.data(), out.size());
    if (inflater.ended()) {
      out.resize(produced);
      // A stored size too large would otherwise hold its memory as long as the payload lives.
      if (produced < size_hint) out.shrink_to_fit();
      return out;
    }
  }
  // Sized from the data itself, so that the payload is held once, at its own size, and a stream that
  // inflates without end takes no memory at all before it is refused.
  const std::uint64_t size = inflated_size(z, max_size);
  Bytes out(static_cast<std::size_t>(size));
  Inflater inflater(z);
  const std::size_t produced = inflater.fill(out.data(), out.size());
  if (!inflater.ended() || produced != size)
    throw DecompressionError("Error while decompressing data: the stream inflated differently twice");
  // Bytes after the end of the zlib stream are ignored.
  return out;
}

// ---- Packed_Object ----------------------------------------------------------------------------------

Packed_Object::Packed_Object() {
  throw ValueError(fmt::format("{} does not have a default constructor", "tvo::Packed_Object"));
}

Packed_Object::Packed_Object(InputCDR& icdr) { demarshal(icdr); }

InputCDR envelope_reader(ByteStream& stream) {
  InputCDR icdr(stream);
  icdr.limit_memory(stream.remaining() + (32u << 20));
  return icdr;
}

Packed_Object::Packed_Object(ByteStream& stream) {
  InputCDR icdr = envelope_reader(stream);
  demarshal(icdr);
  source_filepath = std::string();
}

Packed_Object::Packed_Object(const Object& src) { pack(src, false); }

Packed_Object Packed_Object::borrow(ByteStream& stream) {
  Packed_Object po{NoInit{}};
  InputCDR icdr = envelope_reader(stream);
  po.read_envelope(icdr, true);
  po.source_filepath = std::string();
  return po;
}

Packed_Object Packed_Object::borrow(InputCDR& icdr) {
  Packed_Object po{NoInit{}};
  po.read_envelope(icdr, true);
  return po;
}

Packed_Object Packed_Object::from_file_bytes(std::span<const std::uint8_t> bytes, const std::string& name) {
  Packed_Object po{NoInit{}};
  ByteStream s = ByteStream::view(bytes);
  InputCDR icdr = envelope_reader(s);
  po.demarshal(icdr);
  RecordName text = record_text_of_name(name);
  po.source_filepath = std::move(text.text);
  if (text.unencodable) po.unencodable_source_ = po.source_filepath;
  return po;
}

Packed_Object Packed_Object::from_file(const std::filesystem::path& path) {
  const Bytes bytes = read_whole_file(path);
  return from_file_bytes(bytes, path.string());
}

void Packed_Object::demarshal(InputCDR& icdr) { read_envelope(icdr, false); }

void Packed_Object::read_envelope(InputCDR& icdr, bool borrow) {
  borrowed_ = false;
  view_ = {};
  unencodable_source_.reset();
  class_name = icdr.read_string();
  if (class_name == "ZBUF") class_name = icdr.read_string();
  class_version = icdr.read_ulong();
  object_filename = icdr.read_string();
  source_filepath = icdr.read_string();
  msg_priority = icdr.read_ulong();
  zbuflen = icdr.read_ulong();
  buflen = icdr.read_ulong();
  if (zbuflen != 0) {
    buf = zlib_decompress(icdr.read_buf(zbuflen), buflen);
    zbuflen = 0;
  } else if (borrow) {
    buf.clear();
    view_ = icdr.read_buf(buflen);
    borrowed_ = true;
  } else {
    auto raw = icdr.read_buf(buflen);
    buf.assign(raw.begin(), raw.end());
  }
  tcp_trace = icdr.read_vector_of_string();
}

void Packed_Object::pack(const Object& src, bool compress) {
  class_name = src.class_name();
  class_version = src.class_version();
  object_filename = src.object_filename();
  source_filepath = src.source_filepath;
  unencodable_source_ = src.unencodable_source_;
  tcp_trace = src.tcp_trace;
  msg_priority = 0;
  borrowed_ = false;
  view_ = {};
  ByteStream s;
  s.reserve(static_cast<std::size_t>(payload_size(src)));
  OutputCDR ocdr(s);
  write_payload(ocdr, src);
  buflen = stored_size(ocdr.wr_ptr);
  if (compress) {
    buf = zlib_compress(s.bytes());
    zbuflen = stored_size(buf.size());
  } else {
    buf = s.take();
    zbuflen = 0;
  }
}

void Packed_Object::marshal(OutputCDR& ocdr, bool compress) {
  ocdr.write_string(class_name);
  ocdr.write_ulong(class_version);
  const std::string* name = unencodable_name(source_filepath, unencodable_source_);
  write_text(ocdr, object_filename, name);
  write_text(ocdr, source_filepath, name);
  ocdr.write_ulong(msg_priority);
  if (compress && zbuflen == 0) {
    buf = zlib_compress(payload());
    borrowed_ = false;
    view_ = {};
    zbuflen = stored_size(buf.size());
  }
  ocdr.write_ulong(zbuflen);
  ocdr.write_ulong(buflen);
  ocdr.write_buf(payload());
  ocdr.write_vector_of_string(tcp_trace);
}

// ---- Object -----------------------------------------------------------------------------------------

std::string Object::type_name() const { return demangle(typeid(*this).name()); }

void Object::clear() { throw NotImplementedError(fmt::format("{}.clear(self)", type_name())); }

void Object::derived_demarshal(InputCDR&, std::uint32_t) {
  throw NotImplementedError(fmt::format("{}.derived_demarshal(self, *args)", type_name()));
}

void Object::derived_marshal(OutputCDR&) const {
  throw NotImplementedError(fmt::format("{}.derived_marsha(self, *args)", type_name()));
}

std::string Object::object_filename() const {
  if (source_filepath && !source_filepath->empty()) {
    const auto cut = source_filepath->find_last_of("/\\");
    return cut == std::string::npos ? *source_filepath : source_filepath->substr(cut + 1);
  }
  return datetime2ts(tmstmp) + "." + class_name();
}

void Object::base_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  tmstmp = icdr.read_timestamp();
  source_filepath = icdr.read_string();
  unencodable_source_.reset();
  if (class_version >= 8)
    tcp_trace = icdr.read_vector_of_string();
  else
    tcp_trace.clear();
}

Object& Object::demarshal(InputCDR& icdr, std::uint32_t class_version) {
  clear();
  if (class_version < 42) {
    derived_demarshal(icdr, class_version);
    return *this;
  }
  const std::uint32_t stored_len = icdr.read_ulong();
  const std::uint64_t mark = icdr.rd_ptr;
  derived_demarshal(icdr, class_version);
  const std::uint64_t read_len = icdr.rd_ptr - mark;
  // Bytes a newer writer added are skipped unread.
  if (read_len < stored_len) icdr.read_buf(stored_len - read_len);
  return *this;
}

void Object::base_marshal(OutputCDR& ocdr) const {
  ocdr.write_timestamp(tmstmp);
  write_text(ocdr, source_filepath, unencodable_name(source_filepath, unencodable_source_));
  ocdr.write_vector_of_string(tcp_trace);
}

void Object::marshal(OutputCDR& ocdr) const {
  const std::uint64_t placeholder = ocdr.reserve_ulong();
  const std::uint64_t start = ocdr.wr_ptr;
  derived_marshal(ocdr);
  ocdr.insert_ulong(static_cast<std::int64_t>(ocdr.wr_ptr - start), placeholder);
}

std::optional<Bytes> Object::_write_to_stream(ByteStream* f, bool compress) const {
  if (f) {
    Packed_Object po(*this);
    OutputCDR ocdr(*f);
    po.marshal(ocdr, compress);
    return std::nullopt;
  }
  if (compress) {
    Packed_Object po(*this);
    ByteStream s;
    s.reserve(po.payload().size() + 256);
    OutputCDR ocdr(s);
    po.marshal(ocdr, compress);
    return s.take();
  }
  // A raw envelope is written in one stream: the fields of Packed_Object::marshal with the payload put in
  // place by a writer that counts from its first byte, so the payload is copied once.
  const std::string key = class_name();
  const std::string filename = object_filename();
  const std::uint64_t size = payload_size(*this);
  std::size_t room = static_cast<std::size_t>(size) + key.size() + filename.size() +
                     source_filepath.value_or(std::string()).size() + 64;
  for (const auto& t : tcp_trace) room += t.size() + 8;
  ByteStream s;
  s.reserve(room);
  OutputCDR ocdr(s);
  ocdr.write_string(key);
  ocdr.write_ulong(class_version());
  const std::string* name = unencodable_name(source_filepath, unencodable_source_);
  write_text(ocdr, filename, name);
  write_text(ocdr, source_filepath, name);
  ocdr.write_ulong(0);  // message priority
  ocdr.write_ulong(0);  // compressed size: raw
  const std::uint64_t buflen_at = ocdr.reserve_ulong();
  OutputCDR payload(s, ocdr.wr_ptr);
  write_payload(payload, *this);
  ocdr.wr_ptr += payload.wr_ptr;
  ocdr.insert_ulong(stored_size(payload.wr_ptr), buflen_at);
  ocdr.write_vector_of_string(tcp_trace);
  return s.take();
}

Bytes Object::write_blob(bool compress) const { return *_write_to_stream(nullptr, compress); }

void Object::write_file(const std::optional<std::filesystem::path>& filename, bool compress) const {
  std::filesystem::path target;
  if (filename && !filename->empty()) {
    target = *filename;
  } else {
    // A name made from the record's own text must not lead outside the working directory.
    const std::string name = latin1_to_utf8(object_filename());
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
      throw ValueError(fmt::format("Not a plain file name: '{}'", name));
    target = name;
  }
  const Bytes bytes = write_blob(compress);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) throw_os_error(errno, target);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw OSError(fmt::format("Cannot write '{}'", target.string()));
}

void Object::load(const Packed_Object& po, const std::string& own_class_name,
                  std::optional<std::uint64_t> memory_limit) {
  if (own_class_name != po.class_name)
    throw ValueError(fmt::format("Cannot {}.__init({})", own_class_name, platform::clipped(po.class_name)));
  ByteStream payload = ByteStream::view(po.payload());
  InputCDR icdr(payload);
  icdr.limit_memory(memory_limit ? *memory_limit : record_memory_limit(po.payload().size()));
  tmstmp = icdr.read_timestamp();
  source_filepath = po.source_filepath;
  unencodable_source_ = po.unencodable_source_;
  demarshal(icdr, po.class_version);
  tcp_trace = po.tcp_trace;
  source_class_version = po.class_version;
}

}  // namespace tvo
