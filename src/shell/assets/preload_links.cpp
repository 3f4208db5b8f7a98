// The Link header of a served document: its module scripts and style sheets, named when the
// response arrives, so that the web process fetches them while it sets up the document and its
// script engine instead of after both.
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/assets.hpp"

namespace shell {
namespace {

struct Attribute {
  std::string name;  // lower case
  std::string value;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Reads the attributes of the tag whose name ends at `i`, up to its '>'; `i` ends past it.
std::vector<Attribute> read_attributes(std::string_view html, std::size_t& i) {
  std::vector<Attribute> found;
  while (i < html.size() && html[i] != '>') {
    if (is_space(html[i]) || html[i] == '/') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' &&
           html[i] != '/')
      ++i;
    Attribute a{lower(html.substr(start, i - start)), {}};
    while (i < html.size() && is_space(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i++];
        const std::size_t end = html.find(quote, i);
        if (end == std::string_view::npos) {
          i = html.size();
          return {};  // an unclosed value: the tag is not trusted
        }
        a.value = std::string(html.substr(i, end - i));
        i = end + 1;
      } else {
        const std::size_t value_start = i;
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
        a.value = std::string(html.substr(value_start, i - value_start));
      }
    }
    found.push_back(std::move(a));
  }
  if (i < html.size()) ++i;
  return found;
}

std::optional<std::string> attribute(const std::vector<Attribute>& attributes,
                                     std::string_view name) {
  for (const Attribute& a : attributes)
    if (a.name == name) return a.value;
  return std::nullopt;
}

// Only paths of the document's own origin, and nothing that could end the header's URL or
// start another link.
bool is_own_path(std::string_view url) {
  if (url.size() < 2 || url[0] != '/' || url[1] == '/' || url[1] == '\\') return false;
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
        c == '\\')
      return false;
  }
  return true;
}

// `needle` is lower case.
std::size_t find_ignoring_case(std::string_view s, std::size_t from, std::string_view needle) {
  for (std::size_t i = from; i + needle.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && std::tolower(static_cast<unsigned char>(s[i + k])) == needle[k])
      ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

bool has_token(std::string_view list, std::string_view token) {
  const std::string all = lower(list);
  std::size_t i = 0;
  while (i < all.size()) {
    while (i < all.size() && is_space(all[i])) ++i;
    const std::size_t start = i;
    while (i < all.size() && !is_space(all[i])) ++i;
    if (std::string_view(all).substr(start, i - start) == token) return true;
  }
  return false;
}

// The link's CORS mode must be the element's, or the preloaded answer is not used.
std::string cors_suffix(const std::vector<Attribute>& attributes) {
  const std::optional<std::string> mode = attribute(attributes, "crossorigin");
  if (!mode) return "";
  return lower(*mode) == "use-credentials" ? "; crossorigin=use-credentials" : "; crossorigin";
}

}  // namespace

std::string preload_links(std::string_view html) {
  std::vector<std::string> links;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.substr(i, 4) == "<!--") {
      const std::size_t end = html.find("-->", i + 4);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    ++i;
    const std::size_t name_start = i;
    while (i < html.size() && std::isalpha(static_cast<unsigned char>(html[i]))) ++i;
    const std::string tag = lower(html.substr(name_start, i - name_start));
    if (tag != "script" && tag != "link") continue;
    const std::vector<Attribute> attributes = read_attributes(html, i);
    if (tag == "script") {
      const std::optional<std::string> type = attribute(attributes, "type");
      const std::optional<std::string> src = attribute(attributes, "src");
      if (type && lower(*type) == "module" && src && is_own_path(*src))
        links.push_back("<" + *src + ">; rel=modulepreload");
      // A script's text is not markup.
      i = find_ignoring_case(html, i, "</script");
      if (i == std::string_view::npos) break;
    } else {
      const std::optional<std::string> rel = attribute(attributes, "rel");
      const std::optional<std::string> href = attribute(attributes, "href");
      if (rel && has_token(*rel, "stylesheet") && href && is_own_path(*href))
        links.push_back("<" + *href + ">; rel=preload; as=style" + cors_suffix(attributes));
    }
  }
  std::string header;
  for (const std::string& link : links) {
    if (!header.empty()) header += ", ";
    header += link;
  }
  return header;
}

}  // namespace shell
