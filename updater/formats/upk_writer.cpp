/*
 * Checks every item name and the output path, then streams each source through bzip2 into a
 * pending file while the index grows in memory. The header goes out first with a zero index
 * offset, since that offset is known only once the data is written; it is overwritten in place
 * before the commit. Each item's offset and length come from the output position before and after
 * its compression, so nothing else may write in between.
 */
#include "upk_writer.h"

#include <bzlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>

#include "output_file.h"
#include "pending_output.h"
#include "relative_path.h"
#include "status.h"

namespace {

constexpr int kBlockSize100k = 9;  // bzip2 level 9
constexpr size_t kChunk = 64 * 1024;

// Most significant byte first, as upk.cpp reads it: 0x00012345 is appended as 00 01 23 45.
void PutBE32(uint32_t value, std::string* out) {
  out->push_back(static_cast<char>(value >> 24));
  out->push_back(static_cast<char>(value >> 16));
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string ErrnoText() { return strerror(errno); }

// Compresses the file at `source` as one bzip2 stream appended to `out`.
int CompressFile(const UpkWriterEntry& entry, PendingOutput* out, std::string* error,
                 const std::function<void(uint64_t)>& read_so_far) {
  FILE* in = fopen(entry.source_path.c_str(), "rb");
  if (!in) {
    SetError(error, "cannot open " + entry.source_path + ": " + ErrnoText());
    return kStatusRead;
  }
  bz_stream strm = {};
  if (BZ2_bzCompressInit(&strm, kBlockSize100k, 0, 0) != BZ_OK) {
    fclose(in);
    SetError(error, "cannot start the compressor");
    return kStatusNoMemory;
  }
  std::vector<char> inbuf(kChunk);
  std::vector<char> outbuf(kChunk);
  int status = kStatusOk;
  bool at_end = false;
  uint64_t bytes_read = 0;
  while (status == kStatusOk) {
    // Refills only once the previous chunk is consumed, because the compressor may stop with input
    // left when outbuf is full. A short read marks the end: a source of exactly 65536 bytes needs
    // a second read, which gets 0. An empty source ends on its first read and still yields a
    // complete bzip2 stream.
    if (strm.avail_in == 0 && !at_end) {
      const size_t got = fread(inbuf.data(), 1, kChunk, in);
      if (ferror(in)) {
        SetError(error, "cannot read " + entry.source_path + ": " + ErrnoText());
        status = kStatusRead;
        break;
      }
      at_end = got < kChunk;
      bytes_read += got;
      if (read_so_far) read_so_far(bytes_read);
      strm.next_in = inbuf.data();
      strm.avail_in = static_cast<unsigned>(got);
    }
    strm.next_out = outbuf.data();
    strm.avail_out = kChunk;
    // The last chunk is first consumed with BZ_RUN; BZ_FINISH follows with no input left and is
    // repeated until BZ_STREAM_END, as its output may need several buffers. BZ_RUN is never called
    // without input, which libbzip2 would report as an error.
    const int rv = BZ2_bzCompress(&strm, at_end && strm.avail_in == 0 ? BZ_FINISH : BZ_RUN);
    if (rv != BZ_RUN_OK && rv != BZ_FINISH_OK && rv != BZ_STREAM_END) {
      SetError(error, "compression failed for " + entry.source_path);
      status = kStatusBadData;
      break;
    }
    if (!out->Write(outbuf.data(), kChunk - strm.avail_out)) {
      SetError(error, "cannot write the archive: " + ErrnoText());
      status = kStatusWrite;
      break;
    }
    if (rv == BZ_STREAM_END) break;
  }
  BZ2_bzCompressEnd(&strm);
  fclose(in);
  return status;
}

}  // namespace

// The NUL test is needed beside the path check, which gets a bare C string: of "a\0/../b" it would
// see only "a".
bool UpkIsSafeItemName(const std::string& name) {
  // A NUL would end the name in the index.
  return name.find('\0') == std::string::npos && IsSafeRelativePath(name.c_str());
}

int UpkWriteArchive(const std::string& path, const std::vector<UpkWriterEntry>& entries,
                    std::string* error, const UpkWriteProgress& progress) {
  if (entries.empty()) {
    SetError(error, "an archive needs at least one item");
    return kStatusSyntax;
  }
  std::set<std::string> seen;
  for (const UpkWriterEntry& entry : entries) {
    if (!UpkIsSafeItemName(entry.name)) {
      SetError(error, "unsafe item name: " + entry.name);
      return kStatusSyntax;
    }
    // upk_find_item returns the earliest match, so a second item of the same name could not be
    // found by name.
    if (!seen.insert(entry.name).second) {
      SetError(error, "duplicate item name: " + entry.name);
      return kStatusSyntax;
    }
  }

  const std::string problem = OutputPathProblem(path, {});
  if (!problem.empty()) {
    SetError(error, problem);
    return kStatusWrite;
  }

  PendingOutput out(path);
  if (!out.Open()) {
    SetError(error, "cannot create " + path + ": " + ErrnoText());
    return kStatusWrite;
  }
  // The index offset is filled in once the data is written.
  std::string header = "UPK1";
  PutBE32(0, &header);
  if (!out.Write(header.data(), header.size())) {
    SetError(error, "cannot write the archive: " + ErrnoText());
    return kStatusWrite;
  }

  std::string index;
  for (size_t i = 0; i < entries.size(); i++) {
    const UpkWriterEntry& entry = entries[i];
    const uint64_t begin = out.Offset();
    std::function<void(uint64_t)> read_so_far;
    if (progress) {
      progress(i, 0);
      read_so_far = [&progress, i](uint64_t bytes) { progress(i, bytes); };
    }
    const int status = CompressFile(entry, &out, error, read_so_far);
    if (status != kStatusOk) return status;
    const uint64_t length = out.Offset() - begin;
    // Keeps begin and length within the reader's signed 32-bit range, so the casts below lose
    // nothing.
    if (out.Offset() > INT32_MAX) {
      SetError(error, "archive too large (items must end below 2 GiB)");
      return kStatusBadData;
    }
    PutBE32(static_cast<uint32_t>(begin), &index);
    PutBE32(static_cast<uint32_t>(length), &index);
    PutBE32(entry.mode & 0xFFFF, &index);
    index.append(entry.name);
    index.push_back('\0');
  }

  const uint64_t index_offset = out.Offset();
  if (index_offset + 4 + index.size() > INT32_MAX) {
    SetError(error, "archive too large (index must end below 2 GiB)");
    return kStatusBadData;
  }
  std::string index_size;
  PutBE32(static_cast<uint32_t>(index.size()), &index_size);
  std::string index_offset_bytes;
  PutBE32(static_cast<uint32_t>(index_offset), &index_offset_bytes);
  // Commit comes last, after the real offset has replaced the zero at byte 4, behind the magic; a
  // failed write skips it.
  if (!out.Write(index_size.data(), index_size.size()) || !out.Write(index.data(), index.size()) ||
      !out.WriteAt(4, index_offset_bytes.data(), index_offset_bytes.size()) || !out.Commit()) {
    SetError(error, "cannot write " + path + ": " + ErrnoText());
    return kStatusWrite;
  }
  return kStatusOk;
}
