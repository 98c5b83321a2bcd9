/*
 * Builds the settings path from the environment, then loads the file afresh and reads one boolean
 * from it on each lookup. The GError code separates absence from failure: a missing file, group or
 * key quietly gives false, while other errors go through ToolkitRaise first and then give false.
 */
#include "toolkit/user_defaults.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "toolkit/exception.h"

namespace {
constexpr char kGroup[] = "Defaults";
constexpr char kExceptionName[] = "UserDefaultsReadException";

bool IsAbsent(const GError* error) {
  return g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT) ||
         g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_GROUP_NOT_FOUND) ||
         g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND);
}

void RaiseFor(const char* path, const GError* error) {
  // The exception keeps what fits of the reason.
  gchar* reason = g_strdup_printf("%s: %s", path, error->message);
  // With a guard active, ToolkitRaise copies the text and returns, so reason can be freed straight
  // after.
  ToolkitRaise(kExceptionName, reason);
  g_free(reason);
}
}  // namespace

bool ToolkitUserDefaultsPath(char* path, size_t size) {
  const char* config = getenv("XDG_CONFIG_HOME");
  int n;
  if (config != nullptr && config[0] == '/') {
    n = snprintf(path, size, "%s/orvex/user-defaults.conf", config);
  } else {
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') home = g_get_home_dir();
    n = snprintf(path, size, "%s/.config/orvex/user-defaults.conf", home);
  }
  // snprintf returns the length it needed without the terminator, so n equal to size already means
  // a cut path.
  return n >= 0 && static_cast<size_t>(n) < size;
}

bool ToolkitUserDefaultBool(const char* key) {
  char path[4096];
  if (!ToolkitUserDefaultsPath(path, sizeof(path))) return false;
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  bool value = false;
  if (g_key_file_load_from_file(file, path, G_KEY_FILE_NONE, &error)) {
    value = g_key_file_get_boolean(file, kGroup, key, &error) != FALSE;
  }
  if (error != nullptr) {
    if (!IsAbsent(error)) RaiseFor(path, error);
    value = false;
    g_error_free(error);
  }
  g_key_file_free(file);
  return value;
}
