#pragma once
// Error types of the support library.
#include "tvo/errors.h"

namespace brenik_helpers {

// The version text or a version file cannot be obtained.
class VersionError : public tvo::Error {
 public:
  using Error::Error;
  const char* kind() const noexcept override { return "VersionError"; }
};

// Offered to programs that update themselves; nothing in this library throws it.
class UpdateError : public tvo::Error {
 public:
  using Error::Error;
  const char* kind() const noexcept override { return "UpdateError"; }
};

}  // namespace brenik_helpers
