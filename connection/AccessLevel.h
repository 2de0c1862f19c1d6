// The access level (`xml_mode`) that a controller's service grants this client, and what each
// level opens. A level allows everything of the levels below it.
#pragma once

namespace AccessLevel {

inline constexpr int NOT_CONNECTED = -1;
// Reading IO values in the watch mode.
inline constexpr int READ_IO_VALUES = 1;
// The options and program transfer dialogs.
inline constexpr int OPTIONS_AND_PROGRAMS = 2;
// The developer file window, the driver reset and writing outputs.
inline constexpr int DEVELOPER = 3;
// Changing options, access lists and MQTT settings; below it those dialogs open read-only.
inline constexpr int CHANGE_CONFIGURATION = 4;

}  // namespace AccessLevel
