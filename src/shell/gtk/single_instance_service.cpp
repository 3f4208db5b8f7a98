// Single-instance rule (placeholder until the lock file and socket land).
#include "shell/gtk/services_gtk.hpp"

namespace shell::gtk {
namespace {
class SingleInstanceServiceGtk final : public SingleInstanceService {
 public:
  InstanceRole start(const std::string&, std::vector<std::string>, std::string, Callback) override {
    return InstanceRole::First;
  }
};
}  // namespace

std::unique_ptr<SingleInstanceService> make_single_instance_service() {
  return std::make_unique<SingleInstanceServiceGtk>();
}
}  // namespace shell::gtk
