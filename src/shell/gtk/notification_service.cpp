// Desktop notifications (placeholder until the libnotify service lands).
#include "shell/gtk/services_gtk.hpp"

namespace shell::gtk {
namespace {
class NotificationServiceGtk final : public NotificationService {
 public:
  Result<void> display(const Notification&) override {
    return fail("notifications not available yet");
  }
};
}  // namespace

std::unique_ptr<NotificationService> make_notification_service() {
  return std::make_unique<NotificationServiceGtk>();
}
}  // namespace shell::gtk
