#include "shell/gtk/page_script.hpp"

namespace shell::gtk {

namespace {

// Defines the post entry the bridge expects and forwards console.* to the native side, which
// writes it to standard error (WebKit's own console output goes to standard output, where the
// native log lives).
constexpr std::string_view kPrelude = R"JS((() => {
  const handlers = window.webkit.messageHandlers;
  const request = handlers.brelmora;
  window.__BRELMORA_POST__ = (text) => request.postMessage(String(text));
  const sink = handlers.brelmoraConsole;
  const show = (value) => {
    if (typeof value === "string") return value;
    if (value instanceof Error) return value.stack ? `${value}\n${value.stack}` : String(value);
    try {
      const json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (_) {
      return String(value);
    }
  };
  for (const level of ["log", "info", "warn", "error", "debug"]) {
    const original = console[level];
    console[level] = function (...args) {
      try {
        sink.postMessage({ level, text: args.map(show).join(" ") });
      } catch (_) {}
      return original.apply(this, args);
    };
  }
})();
)JS";

}  // namespace

std::string page_address(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  std::string address(kOrigin);
  address += '/';
  address += page;
  return address;
}

bool is_own_origin(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) return false;
  const std::string_view rest = uri.substr(kOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string document_start_script(std::string_view init_script) {
  std::string script(kPrelude);
  script += init_script;
  script += '\n';
  return script;
}

std::string receive_call(const Json& message) {
  return "window.__BRELMORA_INTERNALS__.receive(" +
         message.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

std::string console_line(std::string_view webview, std::string_view level, std::string_view text) {
  std::string line = "[page ";
  line += webview;
  line += "] ";
  line += level;
  line += ": ";
  line += text;
  return line;
}

}  // namespace shell::gtk
