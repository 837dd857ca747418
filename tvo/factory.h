#pragma once
// The class registry: every record class by its class key.
#include <memory>
#include <string>

#include "tvo/base.h"
#include "tvo/producer.h"

namespace tvo {

// A new record of the registered class, constructed from the packed object; ValueError for an unknown key.
std::unique_ptr<Object> _produce(const Packed_Object& po);

}  // namespace tvo
