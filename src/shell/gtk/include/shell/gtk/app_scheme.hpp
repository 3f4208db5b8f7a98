#pragma once
// The program's own origin, brelmora://localhost: every request is answered by the asset rule;
// nothing is read from the disk.
#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/core/backend.hpp"

namespace shell::gtk {

using AssetServer = std::function<Result<AssetResponse>(std::string_view path)>;

// Registers the scheme on `context` as secure, CORS-enabled and local. `server` must outlive
// the context; it runs on the event-loop thread.
void register_app_scheme(WebKitWebContext* context, const AssetServer& server);

}  // namespace shell::gtk
