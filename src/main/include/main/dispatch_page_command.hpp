#pragma once
#include "shell/core/application.hpp"

namespace brelmora {
// Starts the named one of the nine commands as a task of the async pool and answers true;
// false for any other name (nothing started).
bool dispatch_page_command(const shell::ApplicationHandle& app, shell::PageCommand&& command);
}  // namespace brelmora
