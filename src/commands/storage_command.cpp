#include "commands/commands.hpp"

namespace brelmora {

void storage_status_command(const shell::ApplicationHandle& app, shell::PageCommand& command) {
  // The pages ask after their writes: the web engine drops a write to a full disk silently.
  const auto room = app.profile_has_room();
  if (!room) return command.resolve(nullptr);
  command.resolve(shell::Json{{"full", !*room}});
}

}  // namespace brelmora
