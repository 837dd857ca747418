#include "tvo/txt.h"

namespace tvo {

void Txt::clear() {
  contents.clear();
  filename.clear();
}

// Every class version carries both fields.
void Txt::derived_demarshal(InputCDR& icdr, std::uint32_t) {
  contents = icdr.read_vector_of_string();
  filename = icdr.read_string();
}

void Txt::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_vector_of_string(contents);
  ocdr.write_string(filename);
}

}  // namespace tvo
