/*
 * Builds a tray icon spec. TrayMenu collects entries and rejects an item with an empty id or a
 * repeated id. TrayIconBuilder fills the spec through chained setters. build then sets the
 * application identifier as the id and moves the spec into the application's tray, so after build
 * the spec is in a moved-from state.
 */
#include "shell/core/tray_builder.hpp"

#include "shell/core/application.hpp"

namespace shell {

Result<TrayMenuEntry> TrayMenu::item(std::string id, std::string text, bool enabled) {
  if (id.empty()) return fail("a menu item needs an id");
  return TrayMenuEntry{std::move(id), std::move(text), enabled, false};
}

TrayMenuEntry TrayMenu::separator() { return TrayMenuEntry{"", "", true, true}; }

Result<void> TrayMenu::append(TrayMenuEntry entry) {
  for (const TrayMenuEntry& e : entries_) {
    // Only two non-separator entries are compared, so any number of separators may share their
    // empty id.
    if (!entry.separator && !e.separator && e.id == entry.id) {
      return fail("a menu item with the id `" + entry.id + "` already exists");
    }
  }
  entries_.push_back(std::move(entry));
  return {};
}

TrayIconBuilder::TrayIconBuilder() = default;

bool TrayIconBuilder::icon(RgbaImage image) {
  // The product is computed in size_t at four bytes per pixel, so a 16x16 icon needs 1024 bytes.
  const auto expected = static_cast<std::size_t>(image.width) * image.height * 4;
  // On an empty image or a buffer of the wrong size, the call returns false and the previously set
  // icon stays.
  if (image.width == 0 || image.height == 0 || image.pixels.size() != expected) return false;
  spec_.icon = std::move(image);
  return true;
}

TrayIconBuilder& TrayIconBuilder::tooltip(std::string text) {
  spec_.tooltip = std::move(text);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::menu(const TrayMenu& menu) {
  spec_.menu = menu.entries();
  return *this;
}

TrayIconBuilder& TrayIconBuilder::menu_on_left_click(bool v) {
  spec_.menu_on_left_click = v;
  return *this;
}

TrayIconBuilder& TrayIconBuilder::on_icon_event(std::function<void(const TrayIconEvent&)> handler) {
  spec_.on_icon_event = std::move(handler);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::on_menu_event(std::function<void(const TrayMenuEvent&)> handler) {
  spec_.on_menu_event = std::move(handler);
  return *this;
}

Result<void> TrayIconBuilder::build(const ApplicationHandle& app) {
  // Panels remember an item (shown or hidden) by its id: the same one on every start.
  spec_.id = app.config().identifier;
  return app.tray().add_icon(std::move(spec_));
}

}  // namespace shell
