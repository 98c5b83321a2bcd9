#ifndef toolkit_user_defaults_h__
#define toolkit_user_defaults_h__

// The user's defaults: settings of the user, kept in the key file
// "<config>/orvex/user-defaults.conf", group "Defaults", where <config> is
// $XDG_CONFIG_HOME when it is an absolute path and ~/.config otherwise.
// The file is read through GLib's key-file reader at each call.
//
//   [Defaults]
//   OSFaultpost=true

#include <cstddef>

// The boolean default key. A missing file, group or key reads false. A
// file that cannot be read or parsed, or a value that is not a boolean,
// raises a toolkit exception "UserDefaultsReadException" whose reason
// names the file and the problem, and reads false.
bool ToolkitUserDefaultBool(const char* key);

// The settings file's path; false when it does not fit in size bytes.
bool ToolkitUserDefaultsPath(char* path, size_t size);

#endif  // toolkit_user_defaults_h__
