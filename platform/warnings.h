#pragma once
// The warnings channel: warnings about how a library is used, apart from the log.
#include <source_location>
#include <string_view>

namespace platform {

// Shows a warning of the general category on standard error as
// "<file>:<line>: UserWarning: <text>", attributed to `where` (by default the caller's position).
// A warning with the same text from the same position is shown once per process.
void warn(std::string_view text, std::source_location where = std::source_location::current());

// Forgets which warnings were shown, so that each is shown again. For tests.
void reset_shown_warnings();

}  // namespace platform
