#pragma once
// The two Unicode character properties that lower-casing needs around a capital sigma (Unicode 14.0, the
// version of the platform's case mapping).
namespace platform {

// Case_Ignorable: marks, format characters, modifier letters and symbols, apostrophes, points and colons.
bool is_case_ignorable(char32_t cp);

// Cased (upper, lower or title case). Characters that are case-ignorable as well may answer false: the
// final-sigma rule skips them before it asks.
bool is_cased(char32_t cp);

}  // namespace platform
