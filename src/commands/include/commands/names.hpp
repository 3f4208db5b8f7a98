#pragma once
// The names the program shares with its pages and its desktop entry: window labels, page
// commands, events and the tray menu's entries. Each text is what travels; none may change.
#include <string_view>

namespace brelmora {

namespace labels {
inline constexpr std::string_view kMain = "main";
inline constexpr std::string_view kPrompt = "ambra-prompt";
inline constexpr std::string_view kToast = "ambra-toast";
}  // namespace labels

namespace commands {
inline constexpr std::string_view kShowMain = "show_main";
inline constexpr std::string_view kShowToast = "show_toast";
inline constexpr std::string_view kSnoozePrompt = "snooze_prompt";
inline constexpr std::string_view kRecordCheckin = "record_checkin";
inline constexpr std::string_view kStorageStatus = "storage_status";
inline constexpr std::string_view kShowPromptWindow = "show_prompt_window";
inline constexpr std::string_view kLaunchEyesExercise = "launch_eyes_exercise";
inline constexpr std::string_view kSendTestNotification = "send_test_notification";
inline constexpr std::string_view kLaunchMobilityExercise = "launch_mobility_exercise";
inline constexpr std::string_view kLaunchBreathingExercise = "launch_breathing_exercise";
}  // namespace commands

namespace events {
inline constexpr std::string_view kStartEyesExercise = "start-eyes-exercise";
inline constexpr std::string_view kStartBreathingExercise = "start-breathing-exercise";
inline constexpr std::string_view kStartMobilityExercise = "start-mobility-exercise";
inline constexpr std::string_view kSnoozeTimer = "snooze-timer";
inline constexpr std::string_view kRecordCheckin = "record-checkin";
}  // namespace events

// Also the desktop entry's actions ("--action=<id>").
namespace tray_entries {
inline constexpr std::string_view kShow = "show";
inline constexpr std::string_view kTestNotification = "test_notification";
inline constexpr std::string_view kQuit = "quit";
}  // namespace tray_entries

}  // namespace brelmora
