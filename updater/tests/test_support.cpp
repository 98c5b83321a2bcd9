/*
 * Builds the inputs the updater tests need and captures the log they check. Archive contents are
 * first staged as plain files for the shared writer, while patches are encoded into one byte
 * string in the order header, control, diff, extra. MakeSimplePatch works out the blocks and
 * leaves checksum and sizes to BuildPatch. The log is caught by pointing the global gLogFP at a
 * memory stream, so one capture should be alive at a time.
 */
#include "test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "update_log.h"
#include "ups.h"
#include "upk_writer.h"

bool WriteArchive(const std::string& path, const std::vector<TestItem>& items,
                  const std::string& stagingDir) {
  std::vector<UpkWriterEntry> entries;
  int n = 0;
  for (const TestItem& item : items) {
    // Files are named by a counter and not by item name: "d/a" needs no directory here, and two
    // items of one name keep separate contents.
    std::string source = stagingDir + "/item-" + std::to_string(n++);
    std::ofstream out(source, std::ios::binary);
    out.write(item.content.data(), static_cast<std::streamsize>(item.content.size()));
    out.close();
    entries.push_back({item.name, source, item.mode});
  }
  std::string error;
  int status = UpkWriteArchive(path, entries, &error);
  for (int i = 0; i < n; ++i) unlink((stagingDir + "/item-" + std::to_string(i)).c_str());
  return status == 0;
}

namespace {
void AppendTriple(Bytes* out, const TestTriple& t) {
  unsigned char bytes[kUPSControlTripleSize];
  UPS_EncodeControl(t.diff_count, t.extra_count, t.source_seek, bytes);
  out->append(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}
}  // namespace

Bytes BuildPatch(const Bytes& source, const std::vector<TestTriple>& triples, const Bytes& diff,
                 const Bytes& extra) {
  Bytes control;
  for (const TestTriple& t : triples) AppendTriple(&control, t);
  UPSPatchHeader header{};
  std::copy(kUPSMagic, kUPSMagic + 8, header.magic);
  header.source_size = static_cast<uint32_t>(source.size());
  header.source_crc32 =
      UPS_Crc32(reinterpret_cast<const unsigned char*>(source.data()), source.size());
  // The size the triples make (a header whose blocks are larger than the
  // patched file is refused).
  uint64_t dest = 0;
  // Summed in 64 bits, since two large 32-bit counts could wrap. A triple {5, 8, 0} adds 13.
  for (const TestTriple& t : triples) dest += uint64_t{t.diff_count} + t.extra_count;
  header.dest_size = static_cast<uint32_t>(std::max<uint64_t>({dest, diff.size(), extra.size()}));
  header.control_size = static_cast<uint32_t>(control.size());
  header.diff_size = static_cast<uint32_t>(diff.size());
  header.extra_size = static_cast<uint32_t>(extra.size());
  unsigned char head[kUPSHeaderSize];
  UPS_EncodeHeader(&header, head);
  return Bytes(reinterpret_cast<const char*>(head), sizeof(head)) + control + diff + extra;
}

Bytes MakeSimplePatch(const Bytes& source, const Bytes& target) {
  size_t common = std::min(source.size(), target.size());
  Bytes diff(common, '\0');
  for (size_t i = 0; i < common; ++i) {
    // The difference wraps modulo 256: source 0xFF and target 0x01 give 0x02.
    diff[i] = static_cast<char>(static_cast<unsigned char>(target[i]) -
                                static_cast<unsigned char>(source[i]));
  }
  Bytes extra = target.substr(common);
  return BuildPatch(source,
                    {{static_cast<uint32_t>(common), static_cast<uint32_t>(extra.size()), 0}},
                    diff, extra);
}

CapturedLog::CapturedLog() {
  gLogFP = open_memstream(&mBuffer, &mSize);
}

CapturedLog::~CapturedLog() {
  // The stream must be closed before its buffer is freed, because fclose still writes to it.
  if (gLogFP) fclose(gLogFP);
  gLogFP = nullptr;
  free(mBuffer);
}

std::string CapturedLog::Text() {
  // open_memstream brings the buffer pointer and size up to date only on a flush or close.
  if (gLogFP) fflush(gLogFP);
  return std::string(mBuffer ? mBuffer : "", mSize);
}
