/*
 * Maps page command names to their bodies and starts a matching body as an asynchronous task.
 * find_command looks the name up in a fixed table of ten entries; dispatch_page_command returns
 * false for an unknown name, leaving the command unmoved with its caller.
 */
#include "main/dispatch_page_command.hpp"

#include <array>
#include <memory>
#include <string_view>

#include "commands/commands.hpp"
#include "commands/names.hpp"
#include "shell/core/async.hpp"

namespace brelmora {
namespace {

struct Entry {
  std::string_view name;
  CommandBody body;
};

// By name length, as the matching compares the length first.
constexpr std::array<Entry, 10> kCommands{{
    {commands::kShowMain, &show_main_command},
    {commands::kShowToast, &show_toast_command},
    {commands::kSnoozePrompt, &snooze_prompt_command},
    {commands::kRecordCheckin, &record_checkin_command},
    {commands::kStorageStatus, &storage_status_command},
    {commands::kShowPromptWindow, &show_prompt_window_command},
    {commands::kLaunchEyesExercise, &launch_eyes_exercise_command},
    {commands::kSendTestNotification, &send_test_notification_command},
    {commands::kLaunchMobilityExercise, &launch_mobility_exercise_command},
    {commands::kLaunchBreathingExercise, &launch_breathing_exercise_command},
}};

CommandBody find_command(std::string_view name) {
  // Names shorter than 9 or longer than 25 characters are refused before the table is scanned.
  if (name.size() < 9 || name.size() > 25) return nullptr;
  for (const Entry& e : kCommands) {
    if (e.name.size() == name.size() && e.name == name) return e.body;
  }
  return nullptr;
}

}  // namespace

bool dispatch_page_command(const shell::ApplicationHandle& app, shell::PageCommand&& command) {
  const CommandBody body = find_command(command.name());
  if (body == nullptr) return false;
  // The task owns the request (its arguments and answer slots) from here on.
  auto request = std::make_shared<shell::PageCommand>(std::move(command));
  // The lambda holds copies of app and the shared pointer, so neither depends on this call's frame
  // once it returns.
  shell::spawn_task([app, body, request] { body(app, *request); });
  return true;
}

}  // namespace brelmora
