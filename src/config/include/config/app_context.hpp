#pragma once
// The configuration record built into the program.
#include "shell/base/error.hpp"
#include "shell/core/app_config.hpp"

namespace brelmora::config {

inline constexpr const char* kIdentifier = "com.dromvale.brelmora";

// The complete record. Fails only when a built-in text (the development address, the version)
// does not parse or a window label does not compile as a pattern.
shell::Result<shell::AppConfig> build_app_context();

// The window "main" as the record describes it.
shell::WindowSpec main_window_spec();

}  // namespace brelmora::config
