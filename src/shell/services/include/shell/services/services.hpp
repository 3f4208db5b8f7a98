#pragma once
// Desktop services a back end provides beside windows: notifications, the tray icon and the
// single-instance rule. The core drives them; each back end implements them on its platform.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/base/types.hpp"

namespace shell {

// ---- Desktop notifications ----

struct Notification {
  std::string title;
  std::string body;
  // Platform sound to play, already resolved by the core's sound rule; none means silent.
  std::optional<std::string> sound;
  // Application identity (the desktop entry); none means the service's default identity.
  std::optional<std::string> identity;
  // The program's name as the desktop shows it; empty: the service's default name.
  std::string app_name;
  // The icon: the theme icon of that name where one is installed, otherwise the image.
  std::string icon_name;
  std::optional<RgbaImage> image;
};

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  // Sends it and waits for the server's answer, at most a short time.
  virtual Result<void> display(const Notification& notification) = 0;
  // Sends it without waiting, from any thread; the outcome is not reported. What the core uses:
  // a server that never answers must hold none of its threads.
  virtual void submit(const Notification& notification) = 0;
};

// ---- Notification-area icon and menu ----

struct TrayMenuEntry {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;
  bool separator = false;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Pressed, Released };

struct TrayRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Pressed;
  double x = 0, y = 0;
  TrayRect rect{};
};

struct TrayMenuEvent {
  std::string id;
};

struct TrayIconSpec {
  std::string id;
  std::optional<RgbaImage> icon;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  bool menu_on_left_click = true;
  // Called on the event-loop thread.
  std::function<void(const TrayIconEvent&)> on_icon_event;
  std::function<void(const TrayMenuEvent&)> on_menu_event;
};

class TrayService {
 public:
  virtual ~TrayService() = default;
  // Loop thread. Adds the icon to the notification area; it stays until remove_all().
  virtual Result<void> add_icon(TrayIconSpec spec) = 0;
  // Loop thread. Whether a notification area shows the icon now, so the user can reach the
  // program through it.
  virtual bool reachable() const = 0;
  // Loop thread, at exit.
  virtual void remove_all() = 0;
};

// ---- Single instance ----

enum class InstanceRole {
  First,       // holds the lock and listens for later starts
  HandedOver,  // another instance runs and got our hand-over: end with exit code 0
  Alone,  // lock held elsewhere but nobody listens: run as a full instance that does not listen
};

class SingleInstanceService {
 public:
  virtual ~SingleInstanceService() = default;
  using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;
  // Runs while the application is built, before any window exists. As First, `on_second_start`
  // is later called on the event-loop thread for each hand-over.
  virtual InstanceRole start(const std::string& identifier, std::vector<std::string> args,
                             std::string cwd, Callback on_second_start) = 0;
};

}  // namespace shell
