/*
 * Describes the page services as permission manifests and derives the grant the program's windows
 * receive. build_permission_manifests fills one manifest per service key, mostly through the
 * manifest helper, which gives each command an allow and a deny permission plus a default set of
 * allow permissions. resolve_capability then reads those manifests: the "core" default set names
 * which core services' default sets to take, notification and opener add theirs, and each allowed
 * command of each granted permission becomes a "plugin:<service>|<command>" key carrying one grant
 * for the windows "ambra-prompt", "ambra-toast" and "main".
 */
#include "config/permissions.hpp"

#include <string_view>
#include <vector>

namespace brelmora::config {
namespace {

using shell::Json;
using shell::Permission;
using shell::PermissionManifest;
using Names = std::vector<std::string_view>;

// Permission identifiers use dashes where command names use underscores: "remove_at" gives
// "allow-remove-at" and "deny-remove-at".
std::string dashed(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// Every command gets "allow-" and "deny-" permissions; the default set lists `defaults`
// (commands) followed by `extra_defaults` (permission identifiers).
PermissionManifest manifest(const Names& commands, const Names& defaults,
                            const Names& extra_defaults = {}) {
  PermissionManifest m;
  m.default_set.identifier = "default";
  for (std::string_view c : commands) {
    const std::string allow = "allow-" + dashed(c), deny = "deny-" + dashed(c);
    // The allow permission carries the command in the member resolve_capability reads as
    // commands_allowed, the deny permission in the next one; neither has a scope. A command listed
    // twice overwrites its own entries.
    m.permissions[allow] = Permission{allow, {std::string(c)}, {}, std::nullopt};
    m.permissions[deny] = Permission{deny, {}, {std::string(c)}, std::nullopt};
  }
  // Defaults are not checked against `commands`: each must also be a command here, or
  // resolve_capability's permissions.at finds no entry and throws std::out_of_range.
  for (std::string_view c : defaults) m.default_set.permissions.push_back("allow-" + dashed(c));
  // Extra defaults are taken verbatim, so the caller must add a permission under that identifier
  // itself, as build_permission_manifests does for "allow-default-urls".
  for (std::string_view p : extra_defaults) m.default_set.permissions.emplace_back(p);
  return m;
}

// Mail, telephone and any http or https address; used both as the allow-default-urls scope and as
// the opener's global scope.
Json default_url_scope() {
  return Json::array(
      {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}});
}

}  // namespace

std::map<std::string, PermissionManifest> build_permission_manifests() {
  std::map<std::string, PermissionManifest> all;

  // The core manifest has no permissions of its own; its default set only names other manifests as
  // "<key>:default", which resolve_capability turns back into keys.
  PermissionManifest core;
  core.default_set.identifier = "default";
  core.default_set.permissions = {
      "core:path:default",      "core:event:default", "core:window:default",
      "core:webview:default",   "core:app:default",   "core:image:default",
      "core:resources:default", "core:menu:default",  "core:tray:default"};
  all["core"] = core;

  // Twelve commands, five by default; app_hide, set_app_theme, remove_data_store and the others
  // get allow and deny permissions but stay outside the default set.
  all["core:app"] =
      manifest({"app_hide", "app_show", "bundle_type", "default_window_icon",
                "fetch_data_store_identifiers", "identifier", "name", "remove_data_store",
                "set_app_theme", "set_dock_visibility", "version", "shell_version"},
               {"version", "name", "shell_version", "identifier", "bundle_type"});

  all["core:event"] = manifest({"emit", "emit_to", "listen", "unlisten"},
                               {"listen", "unlisten", "emit", "emit_to"});

  all["core:image"] = manifest({"from_bytes", "from_path", "new", "rgba", "size"},
                               {"new", "from_bytes", "from_path", "rgba", "size"});

  // Used for both lists, so every menu command is in the default set; path, tray and notification
  // below do the same.
  const Names menu = {"new",
                      "append",
                      "prepend",
                      "insert",
                      "remove",
                      "remove_at",
                      "items",
                      "get",
                      "popup",
                      "create_default",
                      "set_as_app_menu",
                      "set_as_window_menu",
                      "text",
                      "set_text",
                      "is_enabled",
                      "set_enabled",
                      "set_accelerator",
                      "set_as_windows_menu_for_nsapp",
                      "set_as_help_menu_for_nsapp",
                      "is_checked",
                      "set_checked",
                      "set_icon"};
  all["core:menu"] = manifest(menu, menu);

  const Names path = {"resolve_directory", "resolve", "normalize", "join",
                      "dirname",           "extname", "basename",  "is_absolute"};
  all["core:path"] = manifest(path, path);

  all["core:resources"] = manifest({"close"}, {"close"});

  const Names tray = {"new",
                      "get_by_id",
                      "remove_by_id",
                      "set_icon",
                      "set_menu",
                      "set_tooltip",
                      "set_title",
                      "set_visible",
                      "set_temp_dir_path",
                      "set_icon_as_template",
                      "set_show_menu_on_left_click"};
  all["core:tray"] = manifest(tray, tray);

  // Of eighteen webview commands only four are defaults, so creating, closing or moving webviews
  // gets no grant from resolve_capability.
  all["core:webview"] = manifest(
      {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
       "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
       "set_webview_background_color", "set_webview_focus", "set_webview_position",
       "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
       "webview_show", "webview_size"},
      {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});

  // The default set holds the queries and internal_toggle_maximize; changing commands, close
  // included, are left out, and resolve_capability grants allow-close on its own.
  all["core:window"] = manifest({"available_monitors",
                                 "center",
                                 "close",
                                 "create",
                                 "current_monitor",
                                 "cursor_position",
                                 "destroy",
                                 "get_all_windows",
                                 "hide",
                                 "inner_position",
                                 "inner_size",
                                 "internal_toggle_maximize",
                                 "is_always_on_top",
                                 "is_closable",
                                 "is_decorated",
                                 "is_enabled",
                                 "is_focused",
                                 "is_fullscreen",
                                 "is_maximizable",
                                 "is_maximized",
                                 "is_minimizable",
                                 "is_minimized",
                                 "is_resizable",
                                 "is_visible",
                                 "maximize",
                                 "minimize",
                                 "monitor_from_point",
                                 "outer_position",
                                 "outer_size",
                                 "primary_monitor",
                                 "request_user_attention",
                                 "scale_factor",
                                 "set_always_on_bottom",
                                 "set_always_on_top",
                                 "set_background_color",
                                 "set_badge_count",
                                 "set_badge_label",
                                 "set_closable",
                                 "set_content_protected",
                                 "set_cursor_grab",
                                 "set_cursor_icon",
                                 "set_cursor_position",
                                 "set_cursor_visible",
                                 "set_decorations",
                                 "set_effects",
                                 "set_enabled",
                                 "set_focus",
                                 "set_focusable",
                                 "set_fullscreen",
                                 "set_icon",
                                 "set_ignore_cursor_events",
                                 "set_max_size",
                                 "set_maximizable",
                                 "set_min_size",
                                 "set_minimizable",
                                 "set_overlay_icon",
                                 "set_position",
                                 "set_progress_bar",
                                 "set_resizable",
                                 "set_shadow",
                                 "set_simple_fullscreen",
                                 "set_size",
                                 "set_size_constraints",
                                 "set_skip_taskbar",
                                 "set_theme",
                                 "set_title",
                                 "set_title_bar_style",
                                 "set_visible_on_all_workspaces",
                                 "show",
                                 "start_dragging",
                                 "start_resize_dragging",
                                 "theme",
                                 "title",
                                 "toggle_maximize",
                                 "unmaximize",
                                 "unminimize"},
                                {"get_all_windows",    "scale_factor",
                                 "inner_position",     "outer_position",
                                 "inner_size",         "outer_size",
                                 "is_fullscreen",      "is_minimized",
                                 "is_maximized",       "is_focused",
                                 "is_decorated",       "is_resizable",
                                 "is_maximizable",     "is_minimizable",
                                 "is_closable",        "is_visible",
                                 "is_enabled",         "title",
                                 "current_monitor",    "primary_monitor",
                                 "monitor_from_point", "available_monitors",
                                 "cursor_position",    "theme",
                                 "is_always_on_top",   "internal_toggle_maximize"});

  const Names notification = {"is_permission_granted",
                              "request_permission",
                              "notify",
                              "register_action_types",
                              "register_listener",
                              "cancel",
                              "get_pending",
                              "remove_active",
                              "get_active",
                              "check_permissions",
                              "show",
                              "batch",
                              "list_channels",
                              "delete_channel",
                              "create_channel",
                              "permission_state"};
  all["notification"] = manifest(notification, notification);

  // The default set takes open_url and reveal_item_in_dir, not open_path, and appends
  // allow-default-urls, which allows no command but carries the URL scope.
  PermissionManifest opener = manifest({"open_path", "open_url", "reveal_item_in_dir"},
                                       {"open_url", "reveal_item_in_dir"}, {"allow-default-urls"});
  // Added by hand as manifest only builds per-command permissions; without it the default set
  // would name a missing identifier and resolve_capability would throw.
  opener.permissions["allow-default-urls"] =
      Permission{"allow-default-urls", {}, {}, Json{{"allow", default_url_scope()}}};
  all["opener"] = opener;
  return all;
}

shell::Result<shell::ResolvedCapability> resolve_capability(
    const std::map<std::string, PermissionManifest>& manifests) {
  shell::Grant grant;
  grant.context = shell::ExecutionContext::Local;
  // A label that fails to compile ends resolution with its error. All granted commands share this
  // one grant, so every listed window gets the same rights.
  for (std::string_view label : {"ambra-prompt", "ambra-toast", "main"}) {
    auto pattern = shell::WindowPattern::compile(label);
    if (!pattern) return std::unexpected(pattern.error());
    grant.windows.push_back(std::move(*pattern));
  }

  // Granted permissions as (manifest key, permission identifier).
  std::vector<std::pair<std::string, std::string>> granted;
  // Appends each permission of a manifest's default set under that manifest's key; manifests.at
  // throws std::out_of_range for a key not in the map.
  auto add_default_set = [&](const std::string& key) {
    for (const std::string& p : manifests.at(key).default_set.permissions)
      granted.emplace_back(key, p);
  };
  // The order of the core default set decides the order of grants: path, event, window, webview,
  // app, image, resources, menu, tray.
  for (const std::string& member : manifests.at("core").default_set.permissions) {
    add_default_set(member.substr(0, member.rfind(':')));  // "core:path:default" -> "core:path"
  }
  add_default_set("notification");
  add_default_set("opener");
  // Added outside the window default set, which leaves close out.
  granted.emplace_back("core:window", "allow-close");

  shell::ResolvedCapability resolved;
  for (const auto& [key, id] : granted) {
    // Every granted identifier must name a permission of its manifest. One that allows no command,
    // like allow-default-urls, adds no key here.
    const Permission& permission = manifests.at(key).permissions.at(id);
    // Core keys drop "core:": ("core:path", "allow-join") gives "plugin:path|join"; ("opener",
    // "allow-open-url") gives "plugin:opener|open_url", the command keeping its underscores.
    const std::string service = key.starts_with("core:") ? key.substr(5) : key;
    for (const std::string& command : permission.commands_allowed) {
      // Parsed as ("plugin:" + service + "|") += command on the temporary string, which then
      // serves as the map key.
      resolved.allowed["plugin:" + service + "|" += command].push_back(grant);
    }
  }
  // Three notification keys carry the same grant twice; the check decides as with one.
  for (const char* twice : {"plugin:notification|is_permission_granted",
                            "plugin:notification|request_permission", "plugin:notification|show"}) {
    resolved.allowed[twice].push_back(grant);
  }
  // Besides being the scope of allow-default-urls, the same allow list is set as the opener's
  // global scope, with an empty deny list.
  resolved.global_scopes["opener"] = Json{{"allow", default_url_scope()}, {"deny", Json::array()}};
  resolved.check_app_commands = false;
  return resolved;
}

}  // namespace brelmora::config
