#pragma once
// The one operation of the class registry that the record containers need. Declared here, apart from
// the registry (factory), which defines it and depends on every record class.
#include <memory>
#include <string>

namespace tvo {

class Object;

// A new record of the class registered under class_name (exact, case-sensitive), in its default state.
// Throws ValueError "Unknown class in _produce(): {}".
std::unique_ptr<Object> _produce(const std::string& class_name);

using Producer = std::unique_ptr<Object> (*)(const std::string& class_name);

}  // namespace tvo
