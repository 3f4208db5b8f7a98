#include "shell/gtk/page_script.hpp"

#include "page_prelude_source.hpp"

namespace shell::gtk {

namespace {

// Control characters (line breaks and terminal escapes among them) as visible escapes, so a page
// can neither start a line of its own in the log nor drive the terminal that shows it.
void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // C1 controls (U+0080 to U+009F), the line break U+0085 among them.
      const auto c1 = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += kHex[c1 >> 4];
      out += kHex[c1 & 0xF];
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// At most `max` bytes, not ending inside a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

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
  // The prelude defines the post entry the bridge expects and sends console.* to the native
  // side, which writes it to standard error. WebKit's own console is not called: its copy to
  // standard output (where the native log lives) and the inspector are both off, so nobody would
  // see it, and it takes several milliseconds to accept a list of tens of thousands of entries
  // as an argument.
  std::string script(kPagePreludeSource);
  script += init_script;
  script += '\n';
  return script;
}

std::string receive_call(const Json& message) {
  return "window.__BRELMORA_INTERNALS__.receive(" +
         message.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

std::string receive_calls(std::span<const Json> messages) {
  if (messages.size() == 1) return receive_call(messages.front());
  std::string script =
      "(() => { const receive = window.__BRELMORA_INTERNALS__.receive; for (const m of [";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) script += ',';
    script += messages[i].dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  script += "]) { try { receive(m); } catch (_) {} } })()";
  return script;
}

std::string console_line(std::string_view webview, std::string_view level, std::string_view text) {
  std::string line = "[page ";
  line += webview;
  line += "] ";
  append_escaped(line, utf8_prefix(level, 16));
  line += ": ";
  const std::string_view kept = utf8_prefix(text, kConsoleTextMaxBytes);
  append_escaped(line, kept);
  if (kept.size() < text.size())
    line += "… (cut, " + std::to_string(text.size()) + " bytes in all)";
  return line;
}

}  // namespace shell::gtk
