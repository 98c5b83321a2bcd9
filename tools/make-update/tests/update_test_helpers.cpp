/*
 * Runs make-update as a separate program and reads single items back out of the archives it wrote,
 * for the tests to compare. Contents go through ArchiveReader and a temporary stream, while mode
 * bits come straight from the item record of the upk library.
 */
#include "update_test_helpers.h"

#include <cstdio>

#include "archive_reader.h"
#include "status.h"
#include "upk.h"

RunResult RunMakeUpdate(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {MAKE_UPDATE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

std::string ArchiveItem(const std::string& archive, const std::string& name, bool* found) {
  // Cleared first so that each early return reports a failure; an empty item returns the same
  // empty text but sets this to true.
  if (found) *found = false;
  ArchiveReader reader;
  if (reader.Open(archive.c_str()) != kStatusOk) return std::string();
  FILE* stream = tmpfile();
  if (!stream) return std::string();
  std::string text;
  if (reader.ExtractFileToStream(name.c_str(), stream) == kStatusOk) {
    if (found) *found = true;
    text = ReadStream(stream);
  }
  fclose(stream);
  return text;
}

int ArchiveItemMode(const std::string& archive, const std::string& name) {
  UpkArchive* handle = upk_open(archive.c_str());
  if (!handle) return -1;
  const UpkItem* item = upk_find_item(handle, name.c_str());
  // The mask keeps the result within 0 to 65535, so a stored mode cannot be mistaken for -1.
  const int mode = item ? static_cast<int>(item->mode_flags & 0xFFFF) : -1;
  upk_close(handle);
  return mode;
}
