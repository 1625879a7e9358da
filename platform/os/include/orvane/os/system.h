// Facts about the user's session: the per-user application-data folder, the
// temporary folder, environment variables, the programs on the path, the
// current user's account name and the computer's name. Each can be overridden for tests.
//
// Text is UTF-8. Threading: any thread; the overrides and the environment
// are guarded by one lock of this library (other code that calls setenv
// directly is not).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvane/base/types.h"

namespace orvane::os {

// The per-user application-data folder: $APPDATA when set and not empty,
// else $XDG_CONFIG_HOME, else ~/.config. No trailing slash.
std::string app_data_folder();
// The user's temporary folder: the first of TEMP, TMP, TMPDIR that is set and
// not empty, else /tmp. No trailing slash (unless it is "/").
std::string temp_folder();

// Replaces the answer of app_data_folder() / temp_folder(); nullopt restores
// the rule above.
void set_app_data_folder_override(std::optional<std::string> folder);
void set_temp_folder_override(std::optional<std::string> folder);

// The value of an environment variable; nullopt when it is not set (an empty
// value is returned as the empty text).
std::optional<std::string> get_environment_variable(std::string_view name);
// Sets (or, with nullopt, removes) a variable of this process. A name that is
// empty or holds '=' gives E_INVALIDARG.
HRESULT set_environment_variable(std::string_view name, std::optional<std::string_view> value);

// The path of the program `name` in the first folder of $PATH (or of
// /usr/bin:/bin when PATH is not set) that holds an executable file of that
// name; "" when none does. Empty folders of the list are passed over.
std::string find_program(std::string_view name);

// The account name of the effective user, from the system's user database
// (never from environment variables such as USER); "" when the account has
// no entry.
std::string user_name();
// The computer's host name (gethostname); "" when it cannot be read.
std::string computer_name();

// Replace the answers of user_name() / computer_name(); nullopt restores them.
void set_user_name_override(std::optional<std::string> name);
void set_computer_name_override(std::optional<std::string> name);

}  // namespace orvane::os
