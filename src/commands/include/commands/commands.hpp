#pragma once
// The nine page commands. Each `_command` body runs as a task of the async pool, decodes its
// arguments, does its work and answers the request.
#include "shell/base/error.hpp"
#include "shell/core/application.hpp"

namespace brelmora {

using CommandBody = void (*)(const shell::ApplicationHandle&, shell::PageCommand&);

// Prompt window.
shell::Result<void> show_prompt_window(const shell::ApplicationHandle& app);
void place_prompt_window(const shell::Window& window, const shell::Monitor& monitor);
void show_prompt_window_command(const shell::ApplicationHandle& app, shell::PageCommand& command);

// Main and toast windows.
void show_main_command(const shell::ApplicationHandle& app, shell::PageCommand& command);
void show_toast_command(const shell::ApplicationHandle& app, shell::PageCommand& command);

// The prompt's answers.
void launch_eyes_exercise_command(const shell::ApplicationHandle& app, shell::PageCommand& command);
void launch_breathing_exercise_command(const shell::ApplicationHandle& app,
                                       shell::PageCommand& command);
void launch_mobility_exercise_command(const shell::ApplicationHandle& app,
                                      shell::PageCommand& command);
void snooze_prompt_command(const shell::ApplicationHandle& app, shell::PageCommand& command);
void record_checkin_command(const shell::ApplicationHandle& app, shell::PageCommand& command);

// Whether the pages' storage still has room: {"full": true|false}, or null when unknown.
void storage_status_command(const shell::ApplicationHandle& app, shell::PageCommand& command);

// Desktop notification.
void send_test_notification_command(const shell::ApplicationHandle& app,
                                    shell::PageCommand& command);

}  // namespace brelmora
