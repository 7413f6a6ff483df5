// The command line of morvane-bind as a function, so tests can run it
// without starting a process. `out` and `err` receive what the tool prints
// on stdout and stderr; the result is the exit code.
#pragma once

#include <string>
#include <vector>

namespace mvbind {

int run_cli(const std::vector<std::string>& args, std::string& out, std::string& err);

} // namespace mvbind
