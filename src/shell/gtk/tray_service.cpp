// StatusNotifierItem tray icon (placeholder until the D-Bus item lands).
#include "shell/gtk/services_gtk.hpp"

namespace shell::gtk {
namespace {
class TrayServiceGtk final : public TrayService {
 public:
  Result<void> add_icon(TrayIconSpec) override { return fail("tray icon not available yet"); }
  void remove_all() override {}
};
}  // namespace

std::unique_ptr<TrayService> make_tray_service() { return std::make_unique<TrayServiceGtk>(); }
}  // namespace shell::gtk
