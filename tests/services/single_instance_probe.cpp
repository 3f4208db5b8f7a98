// A tiny program around the single-instance service, started twice by the tests.
// usage: single_instance_probe IDENTIFIER [ARG...]; PROBE_PATIENCE_MS sets the hand-over patience.
// Prints "role first|handed-over|alone", after whatever the service wrote to standard error
// (which goes to standard output here, so that a test reads both in order). As first it serves the
// GLib main loop and prints one line "handover <cwd> <arg>..." (each field as a JSON string) per
// hand-over, until SIGTERM.
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/gtk/services_gtk.hpp"

namespace {
void print_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  ::dup2(STDOUT_FILENO, STDERR_FILENO);
  std::vector<std::string> args{argv[0]};
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return 2;
  cwd.resize(cwd.find('\0'));

  auto patience = shell::gtk::kHandoverPatience;
  if (const char* ms = std::getenv("PROBE_PATIENCE_MS")) {
    patience = std::chrono::milliseconds(std::atoll(ms));
  }
  auto service = shell::gtk::make_single_instance_service(patience);
  const auto role =
      service->start(argv[1], args, cwd, [](std::vector<std::string> a, std::string c) {
        std::string line = "handover " + nlohmann::json(c).dump();
        for (const auto& arg : a) line += " " + nlohmann::json(arg).dump();
        print_line(line);
      });
  switch (role) {
    case shell::InstanceRole::First:
      print_line("role first");
      break;
    case shell::InstanceRole::HandedOver:
      print_line("role handed-over");
      return 0;
    case shell::InstanceRole::Alone:
      print_line("role alone");
      return 0;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, quit_loop, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
