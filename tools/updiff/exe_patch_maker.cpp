#include "exe_patch_maker.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "bzip2_parallel.h"
#include "exe_alignment.h"
#include "exe_image.h"
#include "exe_patch.h"
#include "parallel_tasks.h"
#include "patch_maker.h"
#include "patch_rewrite.h"
#include "status.h"
#include "suffix_array.h"
#include "ups.h"

namespace {

constexpr uint32_t kNoLabel = UINT32_MAX;

// Votes that a reference field or a target of the new file sits where one of
// the old file's sits: from a target that an alignment maps onto an old
// target, and from each pair of aligned reference fields.
struct VoteWeights {
  uint64_t target;
  uint64_t field;
};
// Along the files themselves a target's own place counts most: pointer
// tables and relocations align badly there, so their fields' votes are weak.
constexpr VoteWeights kPlainWeights = {2, 1};
// Along the labelled files those fields align well and count most, the
// target's place breaking ties.
constexpr VoteWeights kLabelledWeights = {1, 2};

// The aligned runs of an "UPDIFF10" patch, in the new file's order.
std::vector<ExeAlignedRun> AlignedRuns(const std::vector<unsigned char>& plain) {
  UPSPatchHeader header;
  if (plain.size() < kUPSHeaderSize) return {};
  UPS_DecodeHeader(plain.data(), &header);
  if (UPS_CheckHeader(&header) != kStatusOk || UPS_PatchSize(&header) != plain.size()) return {};
  return ExeAlignedRuns(plain.data() + kUPSHeaderSize, header.control_size);
}

int64_t IndexOf(const std::vector<uint32_t>& sorted, uint32_t value) {
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), value);
  return it != sorted.end() && *it == value ? it - sorted.begin() : -1;
}

// The new file's side of the matching.
struct NewSide {
  std::vector<ExeRegion> regions;
  std::vector<ExeReference> refs;
  std::vector<uint32_t> targets;  // sorted, distinct
  std::vector<uint32_t> labels;   // label of targets[i]
};

// Gives each new target the label of the old target that is the same thing,
// by votes from the aligned parts of the files; then lets each unmatched
// target take the label its distance from a matched neighbour points to.
void MatchLabels(const unsigned char* new_data, const ExeLabelled& old_file,
                 const std::vector<ExeAlignedRun>& runs, const VoteWeights& weights,
                 NewSide* side) {
  const std::vector<uint32_t>& old_targets = old_file.targets;
  const std::vector<ExeRegion> old_segments = ExeLoadSegments(old_file.regions);
  const std::vector<ExeRegion> new_segments = ExeLoadSegments(side->regions);
  // Vote keys: new target index << 32 | old label.
  std::vector<uint64_t> votes;
  for (size_t i = 0; i < side->targets.size(); i++) {
    uint32_t offset = 0;
    uint32_t old_offset = 0;
    uint32_t old_address = 0;
    if (!ExeAddressToOffset(new_segments, side->targets[i], &offset) ||
        !ExeMapToOld(runs, offset, &old_offset) ||
        !ExeOffsetToAddress(old_segments, old_offset, &old_address)) {
      continue;
    }
    const int64_t label = IndexOf(old_targets, old_address);
    if (label >= 0) {
      for (uint64_t k = 0; k < weights.target; k++) votes.push_back(uint64_t{i} << 32 | uint64_t(label));
    }
  }
  const std::vector<ExeReference>& old_refs = old_file.refs;
  for (const ExeReference& ref : side->refs) {
    uint32_t old_field = 0;
    if (!ExeMapToOld(runs, ref.field, &old_field)) continue;
    const auto it = std::lower_bound(old_refs.begin(), old_refs.end(), old_field,
                                     [](const ExeReference& r, uint32_t f) { return r.field < f; });
    if (it == old_refs.end() || it->field != old_field) continue;
    const uint32_t label = ExeReadLE32(old_file.bytes.data() + old_field) - it->bias;
    const uint64_t target = uint64_t(IndexOf(side->targets, ExeReferenceTarget(new_data, ref)));
    for (uint64_t k = 0; k < weights.field; k++) votes.push_back(target << 32 | label);
  }
  std::sort(votes.begin(), votes.end());

  struct Candidate {
    uint64_t count;
    uint64_t key;
  };
  std::vector<Candidate> candidates;
  for (size_t at = 0; at < votes.size();) {
    size_t end = at;
    while (end < votes.size() && votes[end] == votes[at]) end++;
    candidates.push_back({end - at, votes[at]});
    at = end;
  }
  votes = std::vector<uint64_t>();
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.count > b.count; });
  side->labels.assign(side->targets.size(), kNoLabel);
  std::vector<bool> taken(old_targets.size(), false);
  for (const Candidate& c : candidates) {
    const uint32_t target = static_cast<uint32_t>(c.key >> 32);
    const uint32_t label = static_cast<uint32_t>(c.key);
    if (side->labels[target] != kNoLabel || taken[label]) continue;
    side->labels[target] = label;
    taken[label] = true;
  }

  // Spread: a target unmatched after a matched one (or before one, on the
  // way back) is taken to sit at the same distance from it in both files.
  auto spread = [&](size_t i, size_t neighbour) {
    if (side->labels[i] != kNoLabel || side->labels[neighbour] == kNoLabel) return;
    const uint32_t guess = old_targets[side->labels[neighbour]] + (side->targets[i] - side->targets[neighbour]);
    const int64_t label = IndexOf(old_targets, guess);
    if (label < 0 || taken[static_cast<size_t>(label)]) return;
    side->labels[i] = static_cast<uint32_t>(label);
    taken[static_cast<size_t>(label)] = true;
  };
  for (size_t i = 1; i < side->targets.size(); i++) spread(i, i - 1);
  for (size_t i = side->targets.size(); i-- > 1;) spread(i - 1, i);

  uint32_t fresh = static_cast<uint32_t>(old_targets.size());
  for (uint32_t& label : side->labels) {
    if (label == kNoLabel) label = fresh++;
  }
}

// The new file with each reference field holding its target's label.
void LabelNewFile(const unsigned char* new_data, size_t new_size, const NewSide& side,
                  std::vector<unsigned char>* labelled) {
  labelled->assign(new_data, new_data + new_size);
  for (const ExeReference& ref : side.refs) {
    const int64_t index = IndexOf(side.targets, ExeReferenceTarget(new_data, ref));
    ExeWriteLE32(side.labels[static_cast<size_t>(index)] + ref.bias, labelled->data() + ref.field);
  }
}

// The address of every label in the new file. An old label that the new
// file does not use moves as the one before it did, so its delta repeats.
std::vector<uint32_t> LabelAddresses(const NewSide& side, const std::vector<uint32_t>& old_targets) {
  uint32_t count = 0;
  for (uint32_t label : side.labels) count = std::max(count, label + 1);
  std::vector<uint32_t> addresses(count);
  std::vector<bool> used(count, false);
  for (size_t i = 0; i < side.targets.size(); i++) {
    addresses[side.labels[i]] = side.targets[i];
    used[side.labels[i]] = true;
  }
  uint32_t moved = 0;
  for (size_t i = 0; i < count && i < old_targets.size(); i++) {
    if (used[i]) {
      moved = addresses[i] - old_targets[i];
    } else {
      addresses[i] = old_targets[i] + moved;
    }
  }
  return addresses;
}

// Whether `patch` turns old into new, applied the way the updater does.
bool PatchGivesNewFile(const std::vector<unsigned char>& patch, const unsigned char* old_data,
                       size_t old_size, const unsigned char* new_data, size_t new_size) {
  const int fd = memfd_create("updiff-check", MFD_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, patch.data(), patch.size()) == static_cast<ssize_t>(patch.size()) &&
            lseek(fd, 0, SEEK_SET) == 0;
  UPEPatchHeader header;
  std::vector<unsigned char> out;
  std::vector<unsigned char> source(old_data, old_data + old_size);
  ok = ok && UPE_ReadHeader(fd, &header) == kStatusOk;
  ok = ok && UPE_ApplyPatchTo(
                 &header, fd, source.data(),
                 [](void* context, const unsigned char* data, size_t size) {
                   static_cast<std::vector<unsigned char>*>(context)->assign(data, data + size);
                   return true;
                 },
                 &out) == kStatusOk;
  close(fd);
  return ok && out.size() == new_size && (new_size == 0 || memcmp(out.data(), new_data, new_size) == 0);
}

void PutBE32(uint32_t value, std::vector<unsigned char>* out) {
  for (int k = 0; k < 4; k++) out->push_back(static_cast<unsigned char>(value >> (24 - 8 * k)));
}

// The new file's regions, references and targets.
int AnalyzeNewFile(const unsigned char* new_data, size_t new_size, NewSide* side) {
  if (!ExeAnalyzeFile(new_data, new_size, &side->regions, &side->refs)) {
    return side->regions.empty() ? kStatusBadData : kStatusNoMemory;
  }
  if (!ExeDistinctTargets(new_data, side->refs, &side->targets)) return kStatusNoMemory;
  return kStatusOk;
}

// `old_file` is the old file labelled (UPE_LabelFile), `labelled_suffixes`
// the suffix array of its bytes (null: built here), `side` the new file
// analyzed (AnalyzeNewFile). The patch is not yet checked
// (PatchGivesNewFile).
int MakeExePatchOrThrow(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
                        size_t new_size, const std::vector<unsigned char>& plain_patch,
                        ExeLabelled old_file, std::unique_ptr<int32_t[]> labelled_suffixes,
                        NewSide side, int threads, std::vector<unsigned char>* patch) {
  if (old_size > kPatchMaxFileSize || new_size > kPatchMaxFileSize) return kStatusBadData;
  int status;
  std::vector<unsigned char> new_labelled;
  std::vector<uint32_t> deltas;
  std::vector<unsigned char> inner;
  MatchLabels(new_data, old_file, AlignedRuns(plain_patch), kPlainWeights, &side);
  LabelNewFile(new_data, new_size, side, &new_labelled);
  status = MakePatchWithSuffixes(old_file.bytes.data(), old_file.bytes.size(), new_labelled.data(),
                                 new_labelled.size(), std::move(labelled_suffixes), threads, &inner);
  if (status != kStatusOk) return status;
  // The labelled files align better than the files themselves where
  // pointers and relocations are dense (every pointer differs there before
  // labelling): matching again along the inner patch's runs, with the
  // fields' votes first, and writing its blocks again under the same runs,
  // makes more labels agree (biome: 3.4% smaller) without a second walk. The runs stay, so one round is the
  // fixed point.
  const std::vector<uint32_t> first_labels = side.labels;
  MatchLabels(new_data, old_file, AlignedRuns(inner), kLabelledWeights, &side);
  if (side.labels != first_labels) {
    LabelNewFile(new_data, new_size, side, &new_labelled);
    if (!RewritePatchBlocks(old_file.bytes.data(), old_file.bytes.size(), new_labelled.data(),
                            new_labelled.size(), &inner)) {
      return kStatusBadData;
    }
  }
  const std::vector<uint32_t> addresses = LabelAddresses(side, old_file.targets);
  UPE_EncodeLabels(addresses, old_file.targets, &deltas);
  const std::vector<ExeRegion> new_regions = std::move(side.regions);
  side = NewSide();
  old_file = ExeLabelled();
  new_labelled = std::vector<unsigned char>();

  UPEPatchHeader header;
  memcpy(header.magic, kUPEMagic, sizeof header.magic);
  header.source_size = static_cast<uint32_t>(old_size);
  header.source_crc32 = UPS_Crc32(old_data, old_size);
  header.dest_size = static_cast<uint32_t>(new_size);
  header.dest_crc32 = UPS_Crc32(new_data, new_size);
  header.region_count = static_cast<uint32_t>(new_regions.size());
  header.label_count = static_cast<uint32_t>(deltas.size());
  header.inner_size = static_cast<uint32_t>(inner.size());
  if (UPE_PatchSize(&header) > UINT32_MAX) return kStatusBadData;
  // The inner header names the old file itself, not its labelled form.
  UPSPatchHeader inner_header;
  UPS_DecodeHeader(inner.data(), &inner_header);
  inner_header.source_crc32 = header.source_crc32;
  UPS_EncodeHeader(&inner_header, inner.data());
  patch->clear();
  patch->reserve(static_cast<size_t>(UPE_PatchSize(&header)));
  patch->resize(kUPEHeaderSize);
  UPE_EncodeHeader(&header, patch->data());
  for (const ExeRegion& region : new_regions) {
    for (uint32_t value : {region.kind, region.offset, region.size, region.vaddr}) PutBE32(value, patch);
  }
  for (uint32_t delta : deltas) PutBE32(delta, patch);
  patch->insert(patch->end(), inner.begin(), inner.end());
  return kStatusOk;
}

size_t CompressedSize(const std::vector<unsigned char>& bytes, int threads) {
  std::vector<unsigned char> compressed;
  if (Bzip2CompressParallel(bytes.data(), bytes.size(), threads, &compressed) != kStatusOk) {
    return SIZE_MAX;
  }
  return compressed.size();
}

// Whether both files look like x86-64 ELF files (their headers only).
bool BothExecutables(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
                     size_t new_size) {
  std::vector<ExeRegion> regions;
  return old_size <= kPatchMaxFileSize && new_size <= kPatchMaxFileSize &&
         ExeReadElf(old_data, old_size, &regions) && ExeReadElf(new_data, new_size, &regions);
}

// What the two kinds of patch need before their matching: the suffix
// arrays of the old file and of its labelled form, and the new file
// analyzed (`labelled_suffixes` is null when either file cannot be
// labelled).
struct SortedSources {
  std::unique_ptr<int32_t[]> old_suffixes;
  ExeLabelled labelled;
  std::unique_ptr<int32_t[]> labelled_suffixes;
  NewSide new_side;
};

// Builds both arrays at once, each on one thread, and analyzes the new file
// beside them: the three are independent, and two one-thread sorts (the
// library's) side by side take about as long as two parallel sorts one
// after the other on four threads, with half the work. kStatusNoMemory
// when the old file's array cannot be built.
int SortBothSources(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
                    size_t new_size, SortedSources* out) {
  const auto size = static_cast<int32_t>(old_size);
  const size_t entries = std::max<size_t>(old_size, 1);
  out->old_suffixes.reset(new (std::nothrow) int32_t[entries]);
  if (!out->old_suffixes) return kStatusNoMemory;
  std::atomic<bool> old_sorted{false};
  std::atomic<bool> new_analyzed{false};
  ParallelTasks(3, 3, [&](int64_t task) {
    if (task == 0) {
      old_sorted = BuildSuffixArray(old_data, size, out->old_suffixes.get(), 1);
      return;
    }
    if (task == 2) {
      try {
        new_analyzed = AnalyzeNewFile(new_data, new_size, &out->new_side) == kStatusOk;
      } catch (const std::bad_alloc&) {
        // No executable patch then.
      }
      return;
    }
    try {
      if (UPE_LabelFile(old_data, old_size, &out->labelled) != kStatusOk) return;
      std::unique_ptr<int32_t[]> sorted(new (std::nothrow) int32_t[entries]);
      if (sorted && BuildSuffixArray(out->labelled.bytes.data(), size, sorted.get(), 1)) {
        out->labelled_suffixes = std::move(sorted);
      }
    } catch (const std::bad_alloc&) {
      // No executable patch then; the plain one is still made.
    }
  });
  if (!new_analyzed) out->labelled_suffixes.reset();
  if (!out->labelled_suffixes) {
    out->labelled = ExeLabelled();
    out->new_side = NewSide();
  }
  return old_sorted ? kStatusOk : kStatusNoMemory;
}

}  // namespace

int MakeExePatch(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
                 size_t new_size, const std::vector<unsigned char>& plain_patch, int threads,
                 std::vector<unsigned char>* patch) {
  int status;
  try {
    ExeLabelled old_file;
    NewSide side;
    status = old_size > kPatchMaxFileSize ? kStatusBadData : UPE_LabelFile(old_data, old_size, &old_file);
    if (status == kStatusOk) status = AnalyzeNewFile(new_data, new_size, &side);
    if (status == kStatusOk) {
      status = MakeExePatchOrThrow(old_data, old_size, new_data, new_size, plain_patch,
                                   std::move(old_file), nullptr, std::move(side), threads, patch);
    }
    if (status == kStatusOk && !PatchGivesNewFile(*patch, old_data, old_size, new_data, new_size)) {
      status = kStatusBadData;
    }
  } catch (const std::bad_alloc&) {
    status = kStatusNoMemory;
  }
  if (status != kStatusOk) patch->clear();
  return status;
}

int MakeSmallestPatch(const unsigned char* old_data, size_t old_size,
                      const unsigned char* new_data, size_t new_size, int threads,
                      std::vector<unsigned char>* patch) {
  std::vector<unsigned char> exe_patch;
  if (threads < 2 || !BothExecutables(old_data, old_size, new_data, new_size)) {
    const int status = MakePatch(old_data, old_size, new_data, new_size, threads, patch);
    if (status != kStatusOk) return status;
    if (MakeExePatch(old_data, old_size, new_data, new_size, *patch, threads, &exe_patch) != kStatusOk) {
      return kStatusOk;
    }
    if (CompressedSize(exe_patch, threads) < CompressedSize(*patch, threads)) patch->swap(exe_patch);
    return kStatusOk;
  }
  SortedSources sources;
  const int status = SortBothSources(old_data, old_size, new_data, new_size, &sources);
  if (status != kStatusOk) return status;
  const int plain_status = MakePatchWithSuffixes(old_data, old_size, new_data, new_size,
                                                 std::move(sources.old_suffixes), threads, patch);
  if (plain_status != kStatusOk) return plain_status;
  if (!sources.labelled_suffixes) return kStatusOk;
  // The plain patch is compressed (to compare) while the executable patch is
  // made, whose label matching runs on one thread.
  int exe_status = kStatusNoMemory;
  size_t plain_compressed = SIZE_MAX;
  ParallelTasks(2, 2, [&](int64_t task) {
    if (task == 0) {
      try {
        plain_compressed = CompressedSize(*patch, std::max(1, threads / 2));
      } catch (const std::bad_alloc&) {
        // Counts as no size, as when the compression fails.
      }
      return;
    }
    try {
      exe_status = MakeExePatchOrThrow(old_data, old_size, new_data, new_size, *patch,
                                       std::move(sources.labelled), std::move(sources.labelled_suffixes),
                                       std::move(sources.new_side), threads, &exe_patch);
    } catch (const std::bad_alloc&) {
      exe_status = kStatusNoMemory;
    }
  });
  if (exe_status != kStatusOk) return kStatusOk;
  // The check, mostly on one thread, beside the compression.
  bool checked = false;
  size_t exe_compressed = SIZE_MAX;
  ParallelTasks(2, 2, [&](int64_t task) {
    try {
      if (task == 0) {
        checked = PatchGivesNewFile(exe_patch, old_data, old_size, new_data, new_size);
      } else {
        exe_compressed = CompressedSize(exe_patch, std::max(1, threads - 1));
      }
    } catch (const std::bad_alloc&) {
      // Unchecked or not compared: the plain patch stays.
    }
  });
  if (checked && exe_compressed < plain_compressed) patch->swap(exe_patch);
  return kStatusOk;
}
