#include "tvo/factory.h"

#include <fmt/format.h>

#include <string_view>

#include "tvo/acq_data.h"
#include "tvo/conf.h"
#include "tvo/distribution.h"
#include "tvo/errors.h"
#include "tvo/fltr.h"
#include "tvo/py.h"
#include "tvo/temp_and_volt.h"
#include "tvo/txt.h"
#include "tvo/vector_of_float.h"
#include "tvo/vehicle.h"

namespace tvo {
namespace {

struct Entry {
  std::string key;
  std::unique_ptr<Object> (*make)();
  std::unique_ptr<Object> (*load)(const Packed_Object&);
};

template <class T>
Entry entry() {
  return {T::Class_Name(), [] { return std::unique_ptr<Object>(std::make_unique<T>()); },
          [](const Packed_Object& po) { return std::unique_ptr<Object>(T::from_packed(po)); }};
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
      entry<Filter>(),
      entry<Py>(),
      entry<Temp_And_Volt>(),
      entry<Txt>(),
      entry<Axle>(),
      entry<Vehicle>(),
      entry<Vector_Of_Float>(),
  };
  // clang-format on
  return table;
}

const Entry& find(const std::string& key) {
  for (const Entry& e : registry())
    if (e.key == key) return e;
  throw ValueError(fmt::format("Unknown class in _produce(): {}", key));
}

}  // namespace

std::unique_ptr<Object> _produce(const std::string& class_name) { return find(class_name).make(); }

std::unique_ptr<Object> _produce(const Packed_Object& po) { return find(po.class_name).load(po); }

}  // namespace tvo
