// The host's commands: one table that dispatches them and writes their help
// (commands.cpp). Help asked for goes to standard output with status 0; a
// mistaken command line gets the mistake and the command's usage on
// standard error, status 2: a word the command line does not fit, and a word
// that does not read as its placeholder wants (a version, an ID, a number,
// a catalog path), named with the form it needs. A failure of the work a
// command does is status 1.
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

// Whether --verbose was given (anywhere on the command line; the table
// takes it out of the words the command reads).
bool verbose();
void set_verbose(bool on);

// A line of progress (printf format) on standard error with --verbose, and
// nothing without: the extensions started and shut down, the workspace
// opened. Standard output carries only what a command finds or did.
void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace dravhost
