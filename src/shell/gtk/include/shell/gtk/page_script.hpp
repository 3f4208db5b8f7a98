#pragma once
// The texts the back end hands to WebKit for the page channel. No GTK here, so they are
// tested without a display.
#include <span>
#include <string>
#include <string_view>

#include "shell/base/types.hpp"

namespace shell::gtk {

inline constexpr std::string_view kScheme = "brelmora";
inline constexpr std::string_view kOrigin = "brelmora://localhost";
// Script message handlers: requests of the bridge, and the pages' console lines.
inline constexpr const char* kRequestHandler = "brelmora";
inline constexpr const char* kConsoleHandler = "brelmoraConsole";

// "index.html#/prompt" -> "brelmora://localhost/index.html#/prompt".
std::string page_address(std::string_view page);

// True when `uri` is on the program's own origin (no other host, port or scheme).
bool is_own_origin(std::string_view uri);

// The document-start script: the post entry and the console forwarding, then `init_script`.
std::string document_start_script(std::string_view init_script);

// The call that hands `message` to the page's bridge. The JSON text is the only thing spliced
// in; invalid UTF-8 in a string becomes U+FFFD instead of failing.
std::string receive_call(const Json& message);
// One script handing several messages to the bridge in order; a handler that throws does not
// keep the later ones from their pages.
std::string receive_calls(std::span<const Json> messages);

// A page's console text is cut at this many bytes (on a character boundary) in the log.
inline constexpr std::size_t kConsoleTextMaxBytes = 16 * 1024;

// One stderr line for a page console message: control characters escaped (a page cannot start
// a line of its own), the text cut at kConsoleTextMaxBytes with its full size said.
std::string console_line(std::string_view webview, std::string_view level, std::string_view text);

}  // namespace shell::gtk
