#pragma once
// The document-start script every page gets: the bridge of page_bridge.js called with the
// page's start-up data.
#include <optional>
#include <string>
#include <string_view>

#include "shell/base/types.hpp"

namespace shell {

std::string make_init_script(std::string_view run_key, std::string_view window,
                             std::string_view webview);

// The start-up data {key, window, webview} written into a script made above (for tests).
std::optional<Json> parse_init_data(std::string_view script);

}  // namespace shell
