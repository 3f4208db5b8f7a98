/*
 * Creates the GTK backend with profile and cache folders placed under the XDG data and cache homes
 * or under the home directory. make_default_backend also opens the backend and returns an open
 * failure as its error. The unopened variant leaves open to the caller.
 */
#include <glib.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "shell/core/backend.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/profile_folder.hpp"

namespace shell {

namespace {
// Returns nullopt for an unset variable; a set but empty one gives an empty view.
std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}
}  // namespace

Result<std::unique_ptr<Backend>> make_default_backend_unopened() {
  std::optional<std::string_view> home = env("HOME");
  // An unset or empty HOME falls back to GLib's own home directory lookup.
  if (!home || home->empty()) home = std::string_view(g_get_home_dir());
  const gtk::GtkBackendOptions options{
      gtk::profile_folder_path(env("XDG_DATA_HOME"), home, gtk::kProfileFolderName),
      gtk::cache_folder_path(env("XDG_CACHE_HOME"), home, gtk::kProfileFolderName)};
  auto backend = gtk::GtkBackend::create(options);
  if (!backend) return std::unexpected(backend.error());
  return std::unique_ptr<Backend>(std::move(*backend));
}

Result<std::unique_ptr<Backend>> make_default_backend() {
  auto backend = make_default_backend_unopened();
  // A creation error already has the return type, so it is passed on unchanged.
  if (!backend) return backend;
  if (auto opened = (*backend)->open(); !opened) return std::unexpected(opened.error());
  return backend;
}

}  // namespace shell
