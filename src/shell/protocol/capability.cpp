/*
 * Matches window labels against glob patterns and decides whether a page may use a capability key.
 * A key is refused when it is denied or not allowed. Otherwise it is granted if any grant for the
 * page's local or remote context has a window pattern matching its window label or a webview
 * pattern matching its webview label.
 */
#include "shell/protocol/capability.hpp"

namespace shell {
namespace {

// Glob match with '*' (any run) and '?' (one byte), iterative with one back-track point.
bool glob_match(std::string_view pattern, std::string_view text) {
  // After a mismatch past a '*', the star absorbs one more byte. For 'a*c' against 'abbc', mark
  // moves from 1 to 3 until 'c' lines up.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

Result<WindowPattern> WindowPattern::compile(std::string_view pattern) {
  // Only the empty pattern is rejected; any other text is stored as it is.
  if (pattern.empty()) return fail("invalid window pattern at position 0: the pattern is empty");
  WindowPattern compiled;
  compiled.source_ = std::string(pattern);
  return compiled;
}

bool WindowPattern::matches(std::string_view label) const { return glob_match(source_, label); }

bool PageCapability::allows(std::string_view key, const PageOrigin& origin) const {
  const std::string k(key);
  if (resolved.denied.contains(k)) return false;
  const auto found = resolved.allowed.find(k);
  if (found == resolved.allowed.end()) return false;
  const ExecutionContext context =
      origin.local ? ExecutionContext::Local : ExecutionContext::Remote;
  for (const Grant& grant : found->second) {
    if (grant.context != context) continue;
    for (const WindowPattern& w : grant.windows) {
      if (w.matches(origin.window)) return true;
    }
    for (const WindowPattern& v : grant.webviews) {
      if (v.matches(origin.webview)) return true;
    }
  }
  return false;
}

}  // namespace shell
