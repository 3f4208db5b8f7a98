#pragma once
// The configuration record the window shell is built from.
#include <string>
#include <vector>

#include "shell/assets/assets.hpp"
#include "shell/base/types.hpp"
#include "shell/protocol/capability.hpp"

namespace shell {

struct PackageInfo {
  std::string name;
  int version_major = 0, version_minor = 0, version_patch = 0;
  std::string authors;
  std::string description;
  std::string internal_name;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string display_name;  // the human name desktops show beside notifications
  std::vector<WindowSpec> windows;
  std::string dev_url;        // development server, unused by release behaviour
  std::string frontend_dist;  // front-end folder of the page build
  std::vector<std::string> bundle_icons;
  bool use_https_scheme = false;
  std::optional<std::string> csp;  // none: pages are served as stored
  PackageInfo package;
  RgbaImage default_window_icon;
  PageCapability capability;
  const EmbeddedAssetTable* assets = nullptr;
};

}  // namespace shell
