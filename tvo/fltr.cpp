#include "tvo/fltr.h"

namespace tvo {

void Filter::clear() {
  value.clear();
  filename.clear();
}

// Every class version carries both fields.
void Filter::derived_demarshal(InputCDR& icdr, std::uint32_t) {
  value = icdr.read_vector_of_string();
  filename = icdr.read_string();
}

void Filter::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_vector_of_string(value);
  ocdr.write_string(filename);
}

}  // namespace tvo
