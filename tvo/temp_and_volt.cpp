#include "tvo/temp_and_volt.h"

namespace tvo {

void Temp_And_Volt::clear() { value.clear(); }

// Every class version carries the same layout.
void Temp_And_Volt::derived_demarshal(InputCDR& icdr, std::uint32_t) { value = icdr.read_map_string_to_float(); }

void Temp_And_Volt::derived_marshal(OutputCDR& ocdr) const { ocdr.write_map_string_to_float(value); }

}  // namespace tvo
