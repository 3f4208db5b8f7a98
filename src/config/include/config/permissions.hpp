#pragma once
// The page permission sets: the catalogue of the shell's page services and what is granted.
#include <map>
#include <string>

#include "shell/base/error.hpp"
#include "shell/protocol/capability.hpp"

namespace brelmora::config {

// The twelve manifests, by key.
std::map<std::string, shell::PermissionManifest> build_permission_manifests();

// The resolved grant from the manifests' default sets (plus the window service's close).
shell::Result<shell::ResolvedCapability> resolve_capability(
    const std::map<std::string, shell::PermissionManifest>& manifests);

}  // namespace brelmora::config
