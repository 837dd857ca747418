/*
 * Finds the class of a stored record by its key and builds the record through a fixed table of
 * function pointers. Every byte source is first turned into a packed object; the key then comes
 * from the envelope, or from the file name's extension for a named stream. The unit container
 * reads its members through the same table: it asks for a default record by key and lets that
 * record read itself from the shared stream. As a member may itself be a unit, a per-thread
 * counter bounds the recursion.
 */
#include "tvo/factory.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/repr.h"
#include "tvo/acq_data.h"
#include "tvo/conf.h"
#include "tvo/distribution.h"
#include "tvo/errors.h"
#include "tvo/event.h"
#include "tvo/fltr.h"
#include "tvo/il.h"
#include "tvo/py.h"
#include "tvo/temp_and_volt.h"
#include "tvo/txt.h"
#include "tvo/utils.h"
#include "tvo/vector_of_float.h"
#include "tvo/vehicle.h"

namespace tvo {
namespace {

// One row of the registry. The two plain function pointers hide the concrete type: make builds a
// default record, load fills one from a packed object.
struct Entry {
  std::string key;
  std::unique_ptr<Object> (*make)();
  std::unique_ptr<Object> (*load)(const Packed_Object&, std::optional<std::uint64_t>);
};

// The lambdas capture nothing, which is what lets them convert to the plain pointers of Entry. T
// needs a default constructor, Class_Name and from_packed.
template <class T>
Entry entry() {
  return {T::Class_Name(), [] { return std::unique_ptr<Object>(std::make_unique<T>()); },
          [](const Packed_Object& po, std::optional<std::uint64_t> memory_limit) {
            return std::unique_ptr<Object>(T::from_packed(po, memory_limit));
          }};
}

// Compared in this order; keys are exact texts, case included.
const std::vector<Entry>& registry() {
  // clang-format off
  static const std::vector<Entry> table = {
      entry<ACQ_Analogue_Data>(),
      entry<ACQ_Data>(),
      entry<ACQ_Digital_Data>(),
      entry<Conf>(),
      entry<Distribution>(),
      entry<Distributions>(),
      entry<Event>(),
      entry<Module_Trace_Item>(),
      entry<Speed>(),
      entry<Filter>(),
      entry<IL_Knot>(),
      entry<Interpolating_Vector>(),
      entry<IL>(),
      entry<Py>(),
      entry<Temp_And_Volt>(),
      entry<Txt>(),
      entry<Axle>(),
      entry<Vehicle>(),
      entry<Vector_Of_Float>(),
      entry<TVU>(),
  };
  // clang-format on
  return table;
}

// Keys are record texts (ISO-8859-1); the message is UTF-8 like every text that reaches a log.
const Entry& find(const std::string& key) {
  // A linear scan; the reference handed out stays valid because the table is static and never
  // changes.
  for (const Entry& e : registry())
    if (e.key == key) return e;
  throw ValueError(fmt::format("Unknown class in _produce(): {}", latin1_to_utf8(platform::clipped(key))));
}

// Depth of the units being read on this thread.
thread_local int unit_depth = 0;

struct UnitDepthGuard {
  UnitDepthGuard() {
    // Checked before counting up: when a constructor throws, its destructor does not run, so the
    // count must still be untouched here. Depths 0 to 63 pass, so the 65th nested unit is refused.
    if (unit_depth >= TVU::kMaxNesting)
      throw ReadError(fmt::format("units nested deeper than {} levels", TVU::kMaxNesting));
    ++unit_depth;
  }
  ~UnitDepthGuard() { --unit_depth; }
  UnitDepthGuard(const UnitDepthGuard&) = delete;
  UnitDepthGuard& operator=(const UnitDepthGuard&) = delete;
};

}  // namespace

// ---- InputFile --------------------------------------------------------------------------------------

InputFile::InputFile(const std::filesystem::path& path)
    : name_(path.string()), bytes_(read_whole_file(path)) {}

std::size_t InputFile::read(std::uint8_t* dst, std::size_t n) {
  // pos_ never passes the size, so the subtraction cannot wrap. With 10 bytes, pos_ 8 and n 5, k
  // is 2; at the end it is 0.
  const std::size_t k = std::min(n, bytes_.size() - pos_);
  if (k) std::memcpy(dst, bytes_.data() + pos_, k);
  pos_ += k;
  return k;
}

// The span points into bytes_, so it must not outlive this object. A second call gives an empty
// span.
std::span<const std::uint8_t> InputFile::read_rest() {
  std::span<const std::uint8_t> rest(bytes_.data() + pos_, bytes_.size() - pos_);
  pos_ = bytes_.size();
  return rest;
}

// ---- Reading records --------------------------------------------------------------------------------

std::unique_ptr<Object> read_blob(std::span<const std::uint8_t> blob, std::optional<std::uint64_t> memory_limit) {
  ByteStream stream = ByteStream::view(blob);
  InputCDR icdr = envelope_reader(stream);
  // The source path is the stored one; a raw payload is read where it lies.
  return _produce(Packed_Object::borrow(icdr), memory_limit);
}

std::unique_ptr<Object> read_file(const std::filesystem::path& filename) {
  // Must outlive the stream and the packed object, which refer to these bytes without copying
  // them.
  const Bytes bytes = read_whole_file(filename);
  ByteStream stream = ByteStream::view(bytes);
  InputCDR icdr = envelope_reader(stream);
  return _produce(icdr);
}

std::string extension_key(std::string_view name) {
  const std::string ext = splitext(name).second;
  // The extension arrives with its point, which is cut off: "run.il" gives ".il", then "il".
  return ext.empty() ? ext : ext.substr(1);
}

std::unique_ptr<Object> _produce(const Packed_Object& po, std::optional<std::uint64_t> memory_limit) {
  return find(po.class_name).load(po, memory_limit);
}

std::unique_ptr<Object> _produce(ByteStream& stream) {
  InputCDR icdr = envelope_reader(stream);
  return _produce(icdr);
}

std::unique_ptr<Object> _produce(InputCDR& icdr) {
  // A raw payload is read where it lies: copying it out first costs a third of reading a large event.
  const Packed_Object po = Packed_Object::borrow(icdr);
  return _produce(po);
}

std::unique_ptr<Object> _produce(InputFile& file) {
  // The name is in the platform's encoding, while registry keys are record texts, so it is
  // converted before the comparison.
  const std::string key = extension_key(record_text_of_name(file.name()).text);
  const Packed_Object po = Packed_Object::from_file_bytes(file.read_rest(), file.name());
  // Looked up only after the envelope was read, so a broken envelope is reported ahead of an
  // unknown extension.
  return find(key).load(po, std::nullopt);
}

std::unique_ptr<Object> _produce(const std::string& class_name) { return find(class_name).make(); }

// ---- TVU --------------------------------------------------------------------------------------------

void TVU::clear() {
  map.clear();
  log_messages.clear();
  dump = false;
}

std::string TVU::object_filename() const {
  for (const char* name : {"data", "dump"}) {
    const ObjectVector<Object>* members = map.find(name);
    if (!members || members->empty()) continue;
    try {
      // A first member named "run1.il" makes the unit "run1.tvu".
      return splitext(members->front()->object_filename()).first + "." + Class_Name();
    } catch (const Error&) {
      // A member that cannot name itself gives the unit no name; the next rule decides.
    }
  }
  return Object::object_filename();
}

void TVU::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  // Held for the whole read, so units read as members count on top of this one, and released on an
  // exception too.
  const UnitDepthGuard guard;
  const std::uint32_t names = icdr.read_ulong();
  // Each name takes at least its count and the member count; each member at least its class key's count.
  icdr.reserve(map, names, 8);
  for (std::uint32_t i = 0; i < names; ++i) {
    const std::string name = icdr.read_string();
    // The reference stays good through the inner loop, which adds nothing to this unit's map.
    ObjectVector<Object>& members = icdr.put_entry(map, name, ObjectVector<Object>());
    const std::uint32_t count = icdr.read_ulong();
    icdr.reserve(members, count, 4);
    for (std::uint32_t k = 0; k < count; ++k) {
      // The key is read as an argument, hence before the member's own bytes; an unknown key ends
      // the whole read with a ValueError.
      std::unique_ptr<Object> member = mdm_detail::produce_in<Object>(icdr, icdr.read_string(), &_produce);
      member->demarshal(icdr, class_version);
      // The base header follows the member's body, the order in which derived_marshal writes them.
      if (class_version >= 4) member->base_demarshal(icdr, class_version);
      members.push_back(std::move(member));
    }
  }
  if (class_version < 3) return;
  log_messages = icdr.read_vector_of_pair_ulong_pair_string_string();
  dump = icdr.read_boolean();
}

// Writes the newest layout without asking for a version; the order of the fields must match
// derived_demarshal.
void TVU::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_ulong(static_cast<std::int64_t>(map.size()));
  for (const auto* entry : map.sorted()) {
    ocdr.write_string(entry->first);
    ocdr.write_ulong(static_cast<std::int64_t>(entry->second.size()));
    for (const auto& member : entry->second) {
      ocdr.write_string(member->class_name());
      member->marshal(ocdr);
      member->base_marshal(ocdr);
    }
  }
  ocdr.write_vector_of_pair_ulong_pair_string_string(log_messages);
  ocdr.write_boolean(dump);
}

Object* TVU::data() const {
  const ObjectVector<Object>* members = map.find("data");
  return members && !members->empty() ? members->front().get() : nullptr;
}

void TVU::log(const std::string& priority, const std::string& message, bool dump_) {
  // Looked up first, so that an unknown priority throws before the list grows.
  const std::uint32_t number = ace_log_priority(priority);
  log_messages.emplace_back(number, PairString("Telvo-Pi", message));
  // Replaces the flag rather than adding to it: a call with false after one with true leaves it
  // false.
  dump = dump_;
}

}  // namespace tvo
