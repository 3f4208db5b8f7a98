/*
 * Builds the application's configuration record from built-in values: names, the "main" window,
 * the development address, bundle icons, embedded assets, package data, window icon and page
 * permissions. Small parsers check the built-in version and address texts, so a malformed constant
 * becomes an error result rather than a bad record. build_app_context stops at the first failure
 * and passes its error on unchanged.
 */
#include "config/app_context.hpp"

#include <charconv>
#include <string_view>

#include "config/permissions.hpp"
#include "shell/assets/assets.hpp"
#include "shell/assets/embedded_icons.hpp"

namespace brelmora::config {
namespace {

constexpr std::string_view kDevUrl = "http://localhost:1420";

bool parse_number(std::string_view text, int& out) {
  // Rejects empty text and leading zeros except a lone "0": "07" fails, "0" and "1420" pass.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // "12a" parses 12 but leaves end short of the text's end; a value too big for int sets ec.
  return ec == std::errc{} && end == text.data() + text.size();
}

// "major.minor.patch" without pre-release or build parts.
shell::Result<void> parse_version(std::string_view text, shell::PackageInfo& into) {
  int* parts[] = {&into.version_major, &into.version_minor, &into.version_patch};
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    const auto dot = i < 2 ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos || !parse_number(rest.substr(0, dot), *parts[i])) {
      return shell::fail("invalid version `" + std::string(text) + "`");
    }
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
  }
  return {};
}

// An http(s) address with a host and an optional port.
shell::Result<std::string> parse_url(std::string_view text) {
  const auto scheme_end = text.find("://");
  const std::string_view scheme = text.substr(0, scheme_end);
  if (scheme_end == std::string_view::npos || (scheme != "http" && scheme != "https")) {
    return shell::fail("invalid development address `" + std::string(text) + "`: no http scheme");
  }
  std::string_view authority = text.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find('/'));
  const auto colon = authority.rfind(':');
  const std::string_view host = authority.substr(0, colon);
  if (host.empty())
    return shell::fail("invalid development address `" + std::string(text) + "`: empty host");
  if (colon != std::string_view::npos) {
    int port = 0;
    if (!parse_number(authority.substr(colon + 1), port) || port > 65535) {
      return shell::fail("invalid development address `" + std::string(text) + "`: bad port");
    }
  }
  return std::string(text);
}

shell::RgbaImage default_window_icon() {
  shell::RgbaImage icon;
  const auto pixels = shell::embedded_window_icon_rgba();
  // Only an embedded image of exactly 32 × 32 RGBA bytes (4096) is taken; any other size leaves
  // the icon default-constructed.
  if (pixels.size() == 32 * 32 * 4) {
    icon.width = 32;
    icon.height = 32;
    icon.pixels.assign(pixels.begin(), pixels.end());
  }
  return icon;
}

}  // namespace

shell::WindowSpec main_window_spec() {
  shell::WindowSpec main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Brelmora";
  main.width = 800;
  main.height = 600;
  main.create_at_startup = true;
  return main;  // every other field keeps the shell's default
}

shell::Result<shell::AppConfig> build_app_context() {
  shell::AppConfig config;
  config.product_name = "brelmora";
  config.version = "0.1.0";
  config.identifier = kIdentifier;
  config.display_name = "Brelmora";
  config.windows.push_back(main_window_spec());

  auto dev_url = parse_url(kDevUrl);
  if (!dev_url) return std::unexpected(dev_url.error());
  config.dev_url = *dev_url;
  config.frontend_dist = "../dist";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.use_https_scheme = false;
  config.csp = std::nullopt;
  config.assets = &shell::embedded_assets();

  config.package.name = "brelmora";
  // Parsed from config.version, so the package's three number fields match the version text.
  if (auto v = parse_version(config.version, config.package); !v) return std::unexpected(v.error());
  config.package.authors = "you";
  config.package.description = "Break reminder in the notification area";
  config.package.internal_name = "brelmora";

  config.default_window_icon = default_window_icon();

  config.capability.manifests = build_permission_manifests();
  auto resolved = resolve_capability(config.capability.manifests);
  if (!resolved) return std::unexpected(resolved.error());
  config.capability.resolved = std::move(*resolved);
  return config;
}

}  // namespace brelmora::config
