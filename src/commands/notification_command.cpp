/*
 * Answers the page's request by showing one fixed desktop notification, then resolves the command
 * with null or rejects it with the failure's text.
 */
#include "commands/commands.hpp"

namespace brelmora {

void send_test_notification_command(const shell::ApplicationHandle& app,
                                    shell::PageCommand& command) {
  auto shown = app.show_notification("Pause bien-être",
                                     "Il est temps de faire une pause pour vos yeux !", "default");
  if (!shown) return command.reject(shown.error().text());
  command.resolve(nullptr);
}

}  // namespace brelmora
