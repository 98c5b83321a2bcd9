#include "strings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "file_read.h"
#include "mstrtok.h"
#include "regular_file.h"
#include "status.h"

namespace {

// kNL and kWhitespace are the manifest's sets (mstrtok.h).
const char kEquals[] = "=";
const char kRBracket[] = "]";

// Copies `value` into a label field: at most 199 bytes, always ended by NUL.
void CopyLabel(char* field, const char* value) {
  strncpy(field, value, kStringTableFieldSize - 1);
  field[kStringTableFieldSize - 1] = '\0';
}

// Reads the whole file into a new NUL-terminated buffer (owned by the
// caller). Every failure but a lack of memory, and an empty file, count as
// a file that cannot be read.
int ReadStringsText(const char* path, char** text) {
  const int fd = OpenRegular(path, O_RDONLY, 0, true);
  if (fd < 0) return kStatusRead;
  size_t size = 0;
  int status = ReadWholeFile(fd, SIZE_MAX - 1, text, &size);
  close(fd);
  if (status == kStatusOk && size == 0) {
    free(*text);
    status = kStatusRead;
  }
  return status == kStatusOk || status == kStatusNoMemory ? status : kStatusRead;
}

// A section header line (starting at "["): true when it opens "Strings".
bool HeaderOpensStrings(char* line) {
  char* name = line + 1;
  char* position = name;
  if (!NS_strtok(kRBracket, &position)) return false;
  if (NS_strtok(kWhitespace, &position)) return false;  // text after the "]"
  return strcmp(name, "Strings") == 0;
}

}  // namespace

char* NS_strspnp(const char* delimiters, char* text) {
  while (*text && strchr(delimiters, *text)) ++text;
  return text;
}

// The same cutting as the manifest's tokenizer: at the end of the text both
// return null and leave the position there.
char* NS_strtok(const char* delimiters, char** position) {
  return mstrtok(delimiters, position);
}

int ReadStrings(const char* path, StringTable* table) {
  char* text = nullptr;
  int status = ReadStringsText(path, &text);
  if (status != kStatusOk) return status;

  bool inStrings = false;
  bool foundTitle = false;
  bool foundInfo = false;
  char* position = text;
  while (char* line = NS_strtok(kNL, &position)) {
    if (line[0] == '#' || line[0] == ';') continue;
    line = NS_strspnp(kWhitespace, line);
    if (!*line) continue;
    if (line[0] == '[') {
      inStrings = HeaderOpensStrings(line);
      continue;
    }
    if (!inStrings) continue;
    // The key is the exact text before the first "="; the value is all of
    // the rest of the line, further "=" included.
    char* equals = strpbrk(line, kEquals);
    if (!equals || equals == line) continue;
    *equals = '\0';
    const char* value = equals + 1;
    if (strcmp(line, "Title") == 0) {
      CopyLabel(table->title, value);
      foundTitle = true;
    } else if (strcmp(line, "Info") == 0) {
      CopyLabel(table->info, value);
      foundInfo = true;
    }
  }
  free(text);
  return foundTitle && foundInfo ? kStatusOk : kStatusSyntax;
}
