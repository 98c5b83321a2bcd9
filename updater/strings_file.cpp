#include "strings_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mstrtok.h"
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

// Reads the whole file into a new NUL-terminated buffer (owned by the caller).
int ReadWholeFile(FILE* fp, char** text) {
  // A directory opens, but has no size to seek to and cannot be read.
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode)) return kStatusRead;
  if (fseek(fp, 0, SEEK_END) != 0) return kStatusRead;
  long size = ftell(fp);
  if (size <= 0) return kStatusRead;
  char* buffer = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
  if (!buffer) return kStatusNoMemory;
  if (fseek(fp, 0, SEEK_SET) != 0 ||
      fread(buffer, 1, static_cast<size_t>(size), fp) != static_cast<size_t>(size)) {
    free(buffer);
    return kStatusRead;
  }
  buffer[size] = '\0';
  *text = buffer;
  return kStatusOk;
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
  FILE* fp = fopen(path, "rb");
  if (!fp) return kStatusRead;
  char* text = nullptr;
  int status = ReadWholeFile(fp, &text);
  fclose(fp);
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
