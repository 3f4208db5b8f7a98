#pragma once
// Plain values shared by the core, the back ends and the program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

using Json = nlohmann::json;
using WindowLabel = std::string;

// A window's description. Sizes and positions are logical units.
struct WindowSpec {
  WindowLabel label;
  std::string page;  // application path with optional hash route, e.g. "index.html#/prompt"
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x;  // no position: the desktop places the window
  std::optional<double> y;
  bool center = false;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool focused = true;
  bool focusable = true;
  bool transparent = false;  // window and web view background
  bool decorated = true;
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  // Kept above every window and placed by its distance to its monitor's bottom-right corner
  // where the desktop anchors such windows instead of moving them (a Wayland layer surface);
  // elsewhere an always-on-top window placed by position.
  bool overlay = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool visible_on_all_workspaces = false;
  bool zoom_hotkeys = false;
  bool drag_drop = true;
  bool incognito = false;
  bool create_at_startup = true;  // only read for the windows of AppConfig
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

enum class WindowOperationKind { Unminimize, Minimize, Show, Hide, Close, SetPosition, SetFocus };

struct WindowOperation {
  WindowOperationKind kind;
  LogicalPosition position{};  // SetPosition only

  static WindowOperation unminimize() { return {WindowOperationKind::Unminimize}; }
  static WindowOperation minimize() { return {WindowOperationKind::Minimize}; }
  static WindowOperation show() { return {WindowOperationKind::Show}; }
  static WindowOperation hide() { return {WindowOperationKind::Hide}; }
  // A close request: the window-event handler may prevent it.
  static WindowOperation close() { return {WindowOperationKind::Close}; }
  static WindowOperation set_position(double x, double y) {
    return {WindowOperationKind::SetPosition, {x, y}};
  }
  static WindowOperation set_focus() { return {WindowOperationKind::SetFocus}; }
};

// How the display carries out a window's position.
enum class WindowPlacement {
  Position,  // moved to desktop coordinates
  Anchor,    // an overlay anchored to its monitor's bottom-right corner, the position as margins
  None,      // the desktop places the window itself; a position is not carried out
};

// A monitor as the desktop reports it: physical pixels and scale factor.
struct Monitor {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1.0;
  std::int32_t x = 0;  // origin in the desktop space, physical pixels
  std::int32_t y = 0;
  std::string name;
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized };

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const noexcept { return kind_; }
  // Only meaningful for CloseRequested.
  void prevent_close() noexcept { close_prevented_ = true; }
  bool close_prevented() const noexcept { return close_prevented_; }

 private:
  WindowEventKind kind_;
  bool close_prevented_ = false;
};

// Which page sent a request: its window, its web view and whether it was served from the
// program's own origin.
struct PageOrigin {
  WindowLabel window;
  WindowLabel webview;
  bool local = true;
  std::uint64_t generation = 0;  // of the window, set by the core when the request arrives
};

// 8-bit RGBA pixels, row-major, no padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace shell
