#include "upk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "regular_file.h"

namespace {

constexpr char kUpkMagic[4] = {'U', 'P', 'K', '1'};
constexpr size_t kEntryFixedSize = 12;
// The three fields plus at least one name byte and its NUL.
constexpr size_t kEntryMinSize = kEntryFixedSize + 2;

uint32_t ReadBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool ReadExactly(FILE* stream, void* buffer, size_t size) {
  return fread(buffer, 1, size, stream) == size;
}

bool ReadBE32From(FILE* stream, uint32_t* value) {
  unsigned char bytes[4];
  if (!ReadExactly(stream, bytes, sizeof bytes)) return false;
  *value = ReadBE32(bytes);
  return true;
}

void FreeItems(UpkArchive* archive) {
  for (UpkItem*& head : archive->buckets) {
    while (head) {
      UpkItem* next = head->next;
      free(head);
      head = next;
    }
  }
}

// Builds the chains from the raw index. False when the index is malformed.
bool IndexEntries(UpkArchive* archive, const unsigned char* index, size_t size) {
  UpkItem* tails[kUpkBucketCount] = {};
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < kEntryMinSize) return false;
    const unsigned char* entry = index + pos;
    const unsigned char* name = entry + kEntryFixedSize;
    const size_t name_room = size - pos - kEntryFixedSize;
    const auto* nul = static_cast<const unsigned char*>(memchr(name, 0, name_room));
    if (!nul) return false;  // the name runs to the end of the index
    const size_t name_length = static_cast<size_t>(nul - name);

    auto* item = static_cast<UpkItem*>(malloc(offsetof(UpkItem, name) + name_length + 1));
    if (!item) return false;
    item->next = nullptr;
    // Values of 2^31 and above become negative here; upk_read refuses them.
    item->data_offset = static_cast<int32_t>(ReadBE32(entry));
    item->data_length = static_cast<int32_t>(ReadBE32(entry + 4));
    item->mode_flags = ReadBE32(entry + 8);
    // Written through the block pointer: the name is longer than the
    // declared one-byte array.
    memcpy(reinterpret_cast<char*>(item) + offsetof(UpkItem, name), name, name_length + 1);

    const int bucket = upk_hash_name(item->name);
    if (tails[bucket]) {
      tails[bucket]->next = item;
    } else {
      archive->buckets[bucket] = item;
    }
    tails[bucket] = item;
    pos += kEntryFixedSize + name_length + 1;
  }
  return pos == size;
}

// Reads header and index of the open archive and indexes it.
bool LoadIndex(UpkArchive* archive) {
  FILE* stream = archive->stream;
  char magic[4];
  if (!ReadExactly(stream, magic, sizeof magic) || memcmp(magic, kUpkMagic, sizeof magic) != 0)
    return false;
  uint32_t index_offset = 0;
  if (!ReadBE32From(stream, &index_offset) || index_offset > INT32_MAX) return false;
  if (fseek(stream, static_cast<long>(index_offset), SEEK_SET) != 0) return false;
  uint32_t index_size = 0;
  if (!ReadBE32From(stream, &index_size) || index_size == 0 || index_size > INT32_MAX)
    return false;

  // An index larger than what the file holds cannot be read whole; refusing
  // it here avoids allocating for it.
  struct stat info;
  if (fstat(fileno(stream), &info) != 0) return false;
  const long long index_end = static_cast<long long>(index_offset) + 4 + index_size;
  if (index_end > static_cast<long long>(info.st_size)) return false;

  auto* index = static_cast<unsigned char*>(malloc(index_size));
  if (!index) return false;
  const bool ok = ReadExactly(stream, index, index_size) && IndexEntries(archive, index, index_size);
  free(index);
  return ok;
}

}  // namespace

UpkArchive* upk_open(const char* path) {
  // A link to the archive is followed (it is only read), but a FIFO or a
  // device is never waited on: only a regular file is opened.
  const int fd = OpenRegular(path, O_RDONLY, 0, true);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "rb");
  if (!stream) {
    close(fd);
    return nullptr;
  }
  auto* archive = static_cast<UpkArchive*>(calloc(1, sizeof(UpkArchive)));
  if (!archive) {
    fclose(stream);
    return nullptr;
  }
  archive->stream = stream;
  if (!LoadIndex(archive)) {
    upk_close(archive);
    return nullptr;
  }
  return archive;
}

void upk_close(UpkArchive* archive) {
  if (!archive) return;
  if (archive->stream) fclose(archive->stream);
  FreeItems(archive);
  free(archive);
}

UpkItem* upk_find_item(UpkArchive* archive, const char* name) {
  if (!archive || !name) return nullptr;
  for (UpkItem* item = archive->buckets[upk_hash_name(name)]; item; item = item->next) {
    if (strcmp(item->name, name) == 0) return item;
  }
  return nullptr;
}

int upk_read(UpkArchive* archive, UpkItem* item, int offset, char* buffer, int size) {
  if (offset < 0 || size < 0) return -1;
  if (offset == item->data_length) return 0;
  if (offset > item->data_length) return -1;
  // Items whose data would end beyond 2^31 - 1 are unreadable; this also
  // covers negative (2^31 and above) offsets and lengths.
  const long long end = static_cast<long long>(item->data_offset) + item->data_length;
  if (item->data_offset < 0 || item->data_length < 0 || end > INT32_MAX) return -1;
  if (fseek(archive->stream, static_cast<long>(item->data_offset) + offset, SEEK_SET) != 0)
    return -1;
  const int remaining = item->data_length - offset;
  const size_t wanted = static_cast<size_t>(size < remaining ? size : remaining);
  return static_cast<int>(fread(buffer, 1, wanted, archive->stream));
}

int upk_hash_name(const char* name) {
  uint32_t h = 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = h * 37 + *p;
  return static_cast<int>(h & 0xFF);
}
