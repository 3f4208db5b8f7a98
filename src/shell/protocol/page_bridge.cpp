/*
 * Builds each page's document-start script by appending a call of the bridge source with the
 * start-up data, and reads that data back out of such a script. make_init_script writes the
 * marker, the JSON text and ");" in that order, and parse_init_data relies on that order.
 */
#include "shell/protocol/page_bridge.hpp"

#include "page_bridge_source.hpp"  // generated from page_bridge.js
#include "shell/protocol/page_protocol.hpp"

namespace shell {
namespace {
constexpr std::string_view kInitMarker = "\n/*brelmora-init*/(";
}

std::string make_init_script(std::string_view run_key, std::string_view window,
                             std::string_view webview) {
  const Json init = {{"key", run_key},
                     {"window", window},
                     {"webview", webview},
                     {"maxRequestBytes", kPageMessageMaxBytes}};
  std::string script(kPageBridgeSource);
  // JSON text is a valid script expression; dump() escapes whatever the labels hold.
  script.append(kInitMarker).append(init.dump()).append(");\n");
  return script;
}

std::optional<Json> parse_init_data(std::string_view script) {
  // Searching from the end finds the marker make_init_script appended last, after the bridge
  // source.
  const auto at = script.rfind(kInitMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = script.substr(at + kInitMarker.size());
  const auto end = rest.rfind(");");
  if (end == std::string_view::npos) return std::nullopt;
  // Passing false makes malformed text yield a discarded value instead of throwing.
  Json parsed = Json::parse(rest.substr(0, end), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace shell
