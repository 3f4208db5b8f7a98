#pragma once
// A Wayland compositor of its own for one test, headless, with XWayland, and a session bus of
// its own: sway (layer shell) or mutter (none). sway refuses to run as root, so under root it
// runs as an unprivileged user made for it.
#include <memory>
#include <optional>
#include <string>

#include "child_process.hpp"

namespace wayland_test {

class Compositor {
 public:
  enum class Kind { Sway, Mutter };
  // None, with the reason in `why_not`, when the compositor cannot start here.
  static std::unique_ptr<Compositor> start(Kind kind, std::string& why_not);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  const std::string& wayland_display() const { return wayland_display_; }  // absolute path
  const std::string& x_display() const { return x_display_; }
  const std::string& xauthority() const { return xauthority_; }  // empty: none needed
  const std::string& swaysock() const { return swaysock_; }
  const std::string& bus() const { return bus_address_; }
  const std::string& folder() const { return folder_; }

 private:
  Compositor() = default;
  bool start_bus(std::string& why_not);
  bool start_sway(std::string& why_not);
  bool start_mutter(std::string& why_not);

  std::string folder_;  // removed with the compositor
  std::unique_ptr<brelmora_test::ChildProcess> bus_process_;
  std::unique_ptr<brelmora_test::ChildProcess> process_;
  std::string bus_address_;
  std::string wayland_display_;
  std::string x_display_;
  std::string xauthority_;
  std::string swaysock_;
};

// Runs a command to its end and returns its standard output (none: it failed or timed out).
std::optional<std::string> run_output(const std::vector<std::string>& argv,
                                      const brelmora_test::SpawnOptions& options = {});

}  // namespace wayland_test
