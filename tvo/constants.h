#pragma once
// Values that several modules of the record library share.
#include <cstdint>

#include "tvo/datetime.h"

namespace tvo {

// Class version of the layouts this library writes.
inline constexpr std::uint32_t OBJECT_VERSION = 57;
inline constexpr int DEFAULT_NO_CLASS = 140;
inline constexpr int DEFAULT_NO_CATEGORY = 6;
inline constexpr int ABSOLUTE_ZERO_TEMP = -273;
// Origin of the stored time stamps.
inline constexpr DateTime MINDATE = DateTime::from_micros(0);
inline constexpr int SECONDS_PER_DAY = 86400;
inline constexpr double DEFAULT_IL_DX = 0.01;
inline constexpr double DEFAULT_IL_BRIDGE_THICKNESS = 0.5;
inline constexpr const char* VEHICLE_CLASSES_CONF = "vehicle_classes.conf";

// Version text of the record library.
inline constexpr const char* __version__ = "1.0.9";

}  // namespace tvo
