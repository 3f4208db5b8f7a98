#pragma once
// A display of its own for one test, with a window manager if asked. The suite's display is
// shared by tests that run at the same time, so a window manager cannot run there. DISPLAY
// points at this one from construction on; construct it before the back end.
#include <sys/types.h>

#include <optional>
#include <string>

namespace gtk_test {

class PrivateDesktop {
 public:
  enum class Manager { None, Openbox, Xfwm4 };  // xfwm4 with its compositor on
  explicit PrivateDesktop(Manager manager);
  ~PrivateDesktop();
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  // The display runs and the window manager, if any, manages it.
  bool ready() const noexcept { return ready_; }
  // Why it is not ready.
  const std::string& why() const noexcept { return why_; }
  // Another window manager takes over (--replace); true once the old one has ended.
  bool replace_manager(Manager manager);
  const std::string& display() const noexcept { return display_; }

 private:
  bool start_manager(Manager manager, bool replace);
  bool start_bus();

  pid_t xvfb_ = -1;
  pid_t manager_ = -1;
  pid_t bus_ = -1;
  std::string display_;
  bool ready_ = false;
  std::string why_;
};

class Driver;

// The X window of our own top-level with this title, asked of GTK on the loop thread rather
// than searched for on the display.
std::optional<unsigned long> own_x_window(Driver& d, const std::string& title);
// The same, called on the loop thread itself; what GTK has asked of the X server is sent first.
std::optional<unsigned long> own_x_window_here(const std::string& title);

}  // namespace gtk_test
