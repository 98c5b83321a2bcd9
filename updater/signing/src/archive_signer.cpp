// Signing an archive: its items' stored bytes are copied as they are into a
// new archive, hashed on the way, and the signed record is added as the
// last item.

#include <bzlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "archive_items.h"
#include "big_endian.h"
#include "output_file.h"
#include "pending_output.h"
#include "signing/archive_signature.h"
#include "signing/dotted_version.h"

namespace {

// Used only for the signature item's own index entry; the record does not list itself, so this
// mode is not signed.
constexpr uint32_t kSignatureItemMode = 0644;

SigningStatus Fail(std::string* error, const std::string& text, SigningStatus status) {
  if (error) *error = text;
  return status;
}

// Adds one index entry: three 32-bit fields, then the name with its closing NUL. A name of 4
// characters makes 12 + 5 = 17 bytes. Offset and length are cut to 32 bits here; SignArchive's
// size test before the commit refuses an archive in which that would lose anything.
void AppendEntry(uint64_t offset, uint64_t length, uint32_t flags, const char* name,
                 std::vector<uint8_t>* index) {
  PutBE32(static_cast<uint32_t>(offset), index);
  PutBE32(static_cast<uint32_t>(length), index);
  PutBE32(flags, index);
  index->insert(index->end(), name, name + strlen(name) + 1);
}

bool Compress(const std::vector<uint8_t>& bytes, std::vector<char>* out) {
  // bzip2 can make incompressible data slightly larger and asks for room of 1% plus 600 bytes:
  // 10,000 bytes of input get a buffer of 10,700. `size` goes in as the room available and comes
  // back as the length used.
  unsigned int size = static_cast<unsigned int>(bytes.size() + bytes.size() / 100 + 600);
  out->resize(size);
  // The library takes its input as non-const char, hence the copy.
  std::vector<char> input(bytes.begin(), bytes.end());
  if (BZ2_bzBuffToBuffCompress(out->data(), &size, input.data(), static_cast<unsigned int>(input.size()), 9, 0,
                               0) != BZ_OK) {
    return false;
  }
  out->resize(size);
  return true;
}

struct ArchiveCloser {
  void operator()(UpkArchive* archive) const { upk_close(archive); }
};

}  // namespace

// Lays the output out as header, item data, compressed record, index size and index. The order
// follows from what each part needs: the record needs every item's digest, the index needs every
// offset, and the header needs the index's place. The output path is checked and opened only after
// the version and the input's names have passed.
SigningStatus SignArchive(const std::string& input, const std::string& output, const SecretKey& key,
                          const std::string& version, std::string* error) {
  if (!ParseDottedVersion(version, nullptr)) {
    return Fail(error, "version " + version + ": not a dotted version (numbers and dots, such as 2.1.0)",
                SigningStatus::kMalformed);
  }
  std::unique_ptr<UpkArchive, ArchiveCloser> archive(upk_open(input.c_str()));
  if (!archive) return Fail(error, input + ": not a readable archive", SigningStatus::kRead);
  const std::vector<UpkItem*> items = UpkItemsInDataOrder(archive.get());
  std::set<std::string> names;
  for (const UpkItem* item : items) {
    if (strcmp(item->name, kSignatureItemName) == 0) {
      return Fail(error, input + ": the archive is signed already", SigningStatus::kMalformed);
    }
    if (!names.insert(item->name).second) {
      return Fail(error, input + ": two items named " + item->name, SigningStatus::kMalformed);
    }
  }
  const std::string problem = OutputPathProblem(output, {input});
  if (!problem.empty()) return Fail(error, problem, SigningStatus::kWrite);

  // Synced before the rename, so that a crash never leaves a signed
  // archive in place whose bytes did not reach the disk.
  PendingOutput out(output, PendingOutput::Sync::kBeforeRename);
  const std::string write_error = "cannot write " + output;
  if (!out.Open()) return Fail(error, write_error + ": " + strerror(errno), SigningStatus::kWrite);
  // The last four bytes stay zero until WriteAt(4, ...) puts the index offset there, once
  // everything before the index has been written.
  const uint8_t header[8] = {'U', 'P', 'K', '1', 0, 0, 0, 0};  // index offset filled in at the end
  if (!out.Write(header, sizeof header)) return Fail(error, write_error, SigningStatus::kWrite);

  SignatureRecord record;
  record.version = version;
  std::vector<uint8_t> index;
  for (UpkItem* item : items) {
    const uint64_t offset = out.Offset();
    ItemDigest digest;
    bool written = true;
    // The sink cannot stop the reading, so a failed write is remembered in `written`. The && then
    // skips later writes, and the failure is reported after the loop, behind any read error.
    const SigningStatus status = ReadStoredBytes(archive.get(), item, [&](const char* data, size_t size) {
      digest.Add(data, size);
      written = written && out.Write(data, size);
    });
    if (status != SigningStatus::kOk) return Fail(error, input + ": cannot read item " + item->name, status);
    if (!written) return Fail(error, write_error, SigningStatus::kWrite);
    // The record gets the low 16 bits of the flags, the same mask ReadArchiveSignature applies,
    // while the index entry below keeps all 32.
    record.items.push_back({item->name, item->mode_flags & 0xFFFF, static_cast<uint32_t>(item->data_length),
                            digest.Value()});
    AppendEntry(offset, static_cast<uint64_t>(item->data_length), item->mode_flags, item->name, &index);
  }

  std::vector<uint8_t> record_bytes;
  std::vector<char> compressed;
  // Has to come after the loop, since the signature covers the digests of all items.
  SigningStatus status = EncodeSignatureRecord(record, key, &record_bytes);
  if (status != SigningStatus::kOk) return Fail(error, "cannot make the signature record", status);
  if (!Compress(record_bytes, &compressed)) {
    return Fail(error, "cannot compress the signature record", SigningStatus::kNoMemory);
  }
  // Taken before the write, which moves the offset on to where the index will start.
  const uint64_t record_offset = out.Offset();
  if (!out.Write(compressed.data(), compressed.size())) return Fail(error, write_error, SigningStatus::kWrite);
  AppendEntry(record_offset, compressed.size(), kSignatureItemMode, kSignatureItemName, &index);

  const uint64_t index_offset = out.Offset();
  // Summed in 64 bits: the index offset, 4 bytes for the size field, and the index. With an index
  // of 96 bytes, the offset may be at most 2147483647 - 100 = 2147483547. As all items lie before
  // the index, this also bounds the offsets and lengths already put into the entries.
  if (index_offset + 4 + index.size() > INT32_MAX) {
    return Fail(error, output + ": archive too large (the index must end below 2 GiB)", SigningStatus::kWrite);
  }
  std::vector<uint8_t> index_size;
  PutBE32(static_cast<uint32_t>(index.size()), &index_size);
  std::vector<uint8_t> index_offset_bytes;
  PutBE32(static_cast<uint32_t>(index_offset), &index_offset_bytes);
  // The || chain stops at the first failure, so Commit, which puts the file in place, runs only
  // when the index and the header's offset have been written.
  if (!out.Write(index_size.data(), index_size.size()) || !out.Write(index.data(), index.size()) ||
      !out.WriteAt(4, index_offset_bytes.data(), index_offset_bytes.size()) || !out.Commit()) {
    return Fail(error, write_error + ": " + strerror(errno), SigningStatus::kWrite);
  }
  return SigningStatus::kOk;
}
