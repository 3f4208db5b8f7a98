#pragma once
// The program runs in a child of a small parent that has set up nothing (no display, no web
// engine), so that a fault no handler can catch inside the web engine's launcher ends one
// process that is started again, not the program.
#include <optional>
#include <string>

namespace shell {

// In the child: returns nothing, and the caller goes on to run the program. In the parent:
// returns the exit code once the child has ended for good (its own code; 128 + the signal when
// it kept dying from one). A parent that cannot start a child returns nothing too and so runs
// the program itself. `identifier` names the single-instance lock, which the parent holds
// across restarts so that no other start takes it in the gap. `argv` is main's: the child runs
// the executable afresh with it.
std::optional<int> run_supervised(const std::string& identifier, char* const* argv);

}  // namespace shell
