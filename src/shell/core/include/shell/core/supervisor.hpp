#pragma once
// The program runs in a child of a small parent that loads neither the display nor the web
// engine, so that a fault no handler can catch inside the web engine's launcher ends one process
// that is started again, not the program. The parent is an executable of its own: one that loaded
// the web engine would have its allocator's thread running before main, and its child could not
// go on from the fork.
#include <string>

namespace shell {

// The parent: runs `program` with `argv` in a child and returns the exit code once the child has
// ended for good (its own code; 128 + the signal when it kept dying from one). `identifier` names
// the single-instance lock, which the parent holds across restarts so that no other start takes
// it in the gap. A parent that cannot start a child becomes the program itself, unsupervised.
int run_supervised(const std::string& identifier, const char* program, char* const* argv);

// The child, first thing in main: true when it was started by such a parent, whose lock it then
// takes over. Any other start returns false and takes the lock itself later on.
bool take_over_from_supervisor();

}  // namespace shell
