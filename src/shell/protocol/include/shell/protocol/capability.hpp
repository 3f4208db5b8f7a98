#pragma once
// Which window-shell commands ("plugin:...") the pages may call, and the access check.
#include <map>
#include <string>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/base/types.hpp"

namespace shell {

struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<Json> scope;  // only the opener's allow-default-urls has one
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  PermissionSet default_set;
  std::map<std::string, Permission> permissions;  // by identifier
};

// A window pattern compiled from a label. The labels hold no wildcard, so a pattern matches
// exactly the label it was compiled from; '*' and '?' keep their glob meaning.
class WindowPattern {
 public:
  static Result<WindowPattern> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& source() const noexcept { return source_; }

 private:
  std::string source_;
};

enum class ExecutionContext { Local, Remote };

struct Grant {
  ExecutionContext context = ExecutionContext::Local;
  std::vector<WindowPattern> windows;
  std::vector<WindowPattern> webviews;
};

struct ResolvedCapability {
  std::map<std::string, std::vector<Grant>> allowed;  // command key -> grants
  std::map<std::string, std::vector<Grant>> denied;
  std::map<std::string, Json> global_scopes;
  bool check_app_commands = false;
};

struct PageCapability {
  std::map<std::string, PermissionManifest> manifests;  // ordered by key
  ResolvedCapability resolved;

  // Granted when a grant of `key` matches the window (or web view) label in the page's context.
  bool allows(std::string_view key, const PageOrigin& origin) const;
};

}  // namespace shell
