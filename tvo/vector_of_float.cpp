#include "tvo/vector_of_float.h"

namespace tvo {

void Vector_Of_Float::clear() { value.clear(); }

// Every class version carries the same layout.
void Vector_Of_Float::derived_demarshal(InputCDR& icdr, std::uint32_t) { value = icdr.read_vector_of_float(); }

void Vector_Of_Float::derived_marshal(OutputCDR& ocdr) const { ocdr.write_vector_of_float(value); }

}  // namespace tvo
