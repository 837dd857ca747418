#include "tvo/conf.h"

namespace tvo {

void Conf::clear() {
  new_file = true;
  contents.clear();
}

void Conf::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  // Streams before class version 23 hold one more string in front; it is not kept.
  if (class_version < 23) icdr.read_string();
  new_file = icdr.read_boolean();
  contents = icdr.read_string();
}

void Conf::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_boolean(new_file);
  ocdr.write_string(contents);
}

}  // namespace tvo
