// The host's commands: one table that dispatches them and writes their help
// (commands.cpp). Help asked for goes to standard output with status 0; a
// mistaken command line gets the mistake and the command's usage on
// standard error, status 2.
#pragma once

#include <string>

namespace dravhost {

// Runs the command that argv[1] names; its exit status.
int dispatch(int argc, char** argv);

// "dravhost: <command>: <problem>" and the usage of `command` (argv[1]) on
// standard error; 2.
int usage_error(const std::string& command, const std::string& problem);

// The same, with the problem read off the command line against the
// command's usage lines: the missing command or argument, the unknown
// command, option or extra argument.
int usage_error(int argc, char** argv);

}  // namespace dravhost
