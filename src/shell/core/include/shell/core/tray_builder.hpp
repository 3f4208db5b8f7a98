#pragma once
// Builders for the notification-area icon and its menu, over TrayService::add_icon.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/services/services.hpp"

namespace shell {

class ApplicationHandle;

class TrayMenu {
 public:
  static Result<TrayMenuEntry> item(std::string id, std::string text, bool enabled = true);
  static TrayMenuEntry separator();
  Result<void> append(TrayMenuEntry entry);
  const std::vector<TrayMenuEntry>& entries() const noexcept { return entries_; }

 private:
  std::vector<TrayMenuEntry> entries_;
};

class TrayIconBuilder {
 public:
  TrayIconBuilder();
  // False (and no icon set) when the pixels do not make an icon.
  bool icon(RgbaImage image);
  TrayIconBuilder& tooltip(std::string text);
  TrayIconBuilder& menu(const TrayMenu& menu);
  TrayIconBuilder& menu_on_left_click(bool v);
  TrayIconBuilder& on_icon_event(std::function<void(const TrayIconEvent&)> handler);
  TrayIconBuilder& on_menu_event(std::function<void(const TrayMenuEvent&)> handler);
  const TrayIconSpec& spec() const noexcept { return spec_; }
  // Loop thread: adds the icon to the notification area, with the application identifier as id.
  Result<void> build(const ApplicationHandle& app);

 private:
  TrayIconSpec spec_;
};

}  // namespace shell
