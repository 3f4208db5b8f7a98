#pragma once
// The single-instance lock: an flock on "<runtime dir>/<identifier>-sim". The supervising parent
// takes it before it starts the program's process, which inherits it, so that the lock stays
// held while a process that died is started again.
#include <string>

#include "shell/base/error.hpp"

namespace shell::gtk {

// The lock file's path, in the private runtime folder.
Result<std::string> single_instance_lock_path(const std::string& identifier);
// Opens the lock file; -1 (with the reason in `error`) when it cannot be opened.
int open_single_instance_lock(const std::string& path, std::string& error);
// Non-blocking flock; true when this open file now holds the lock.
bool try_single_instance_lock(int fd);
// The descriptor, already holding the lock, that this process got from its parent; -1 for none.
int inherited_single_instance_lock();
void set_inherited_single_instance_lock(int fd);

}  // namespace shell::gtk
