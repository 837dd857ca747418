#include "tvo/py.h"

namespace tvo {

void Py::clear() {
  contents.clear();
  extension.clear();
}

// Every class version carries both fields.
void Py::derived_demarshal(InputCDR& icdr, std::uint32_t) {
  contents = icdr.read_vector_of_string();
  extension = icdr.read_vector_of_string();
}

void Py::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_vector_of_string(contents);
  ocdr.write_vector_of_string(extension);
}

}  // namespace tvo
