// Item-data roles under which list, table and tree items carry addresses, ports, names and records.
#pragma once

namespace WidgetData {
enum : int {
    address = 260,
    acl_level = 262,
    has_error = 263,
    port = 264,
    object_name = 265,
    host_name = 267,
    host_name_full = 268,
    file_name = 309,
    is_plc_program = 310,
    orvo_settings = 320,
};
}  // namespace WidgetData
