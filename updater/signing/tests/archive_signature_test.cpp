/*
 * Tests signing and checking on real archive files in a scratch directory. The central helper
 * builds an archive, signs it, optionally rewrites the signed file, and then reads the signature
 * and verifies the items in the way a consumer would. Tampering is done by unpacking the signed
 * archive into a list of raw items, changing that list and building a new archive from it. Each
 * kind of change must come back with its own status, and signing itself must refuse input it
 * cannot vouch for.
 */
#include "signing/archive_signature.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "record_test_keys.h"
#include "test_files.h"

namespace {

struct ArchiveCloser {
  void operator()(UpkArchive* archive) const { upk_close(archive); }
};
using Archive = std::unique_ptr<UpkArchive, ArchiveCloser>;

// Item data is given in its compressed form, as the archive stores it. The three modes differ, so
// a mix-up of flags shows.
std::vector<RawItem> SampleItems() {
  return {{"update.manifest", Compress("add \"bin/app\"\n"), 0644},
          {"bin/app", Compress(NoisyBytes(5000, 1)), 0755},
          {"lib/data", Compress("data"), 0600}};
}

// What one run of SignAndCheck() yields: the path of the signed archive, the final status, the
// record that was read, and the detail text that goes with a failure.
struct Signed {
  std::string path;
  SigningStatus status;
  SignatureRecord record;
  std::string detail;
};

// Signs `items`, then checks the archive of `tamper(signed bytes)`.
Signed SignAndCheck(const ScratchDir& dir, const TestKeys& keys, const std::vector<RawItem>& items,
                    const std::function<Bytes(const Bytes&)>& tamper = nullptr,
                    const PublicKey* check_key = nullptr) {
  const std::string input = dir.Write("unsigned.upk", BuildArchive(items));
  Signed result;
  result.path = dir / "signed.upk";
  std::string error;
  EXPECT_EQ(SignArchive(input, result.path, keys.secret_key, "1.2.3", &error), SigningStatus::kOk) << error;
  // Overwrites the signed file in place, so the check below opens the tampered archive under the
  // same path.
  if (tamper) dir.Write("signed.upk", tamper(testsupport::ReadFile(result.path)));
  Archive archive(upk_open(result.path.c_str()));
  EXPECT_TRUE(archive);
  if (!archive) return result;
  result.status = ReadArchiveSignature(archive.get(), check_key ? *check_key : keys.public_key, &result.record,
                                       &result.detail);
  // The items are compared with the record only once its signature is good; otherwise the status
  // of the signature stands.
  if (result.status == SigningStatus::kOk) {
    result.status = VerifyArchiveItems(archive.get(), result.record, &result.detail);
  }
  return result;
}

// The items of a signed archive, and its record item, as (name, data, flags).
std::vector<RawItem> ItemsOf(const std::string& path) {
  Archive archive(upk_open(path.c_str()));
  std::vector<RawItem> items;
  // The archive keeps its items in hash buckets, each a linked list, so this walk meets them in no
  // useful order; the sort below makes the result predictable.
  for (UpkItem* head : archive->buckets) {
    for (UpkItem* item = head; item; item = item->next) {
      std::string data(static_cast<size_t>(item->data_length), '\0');
      upk_read(archive.get(), item, 0, data.data(), item->data_length);
      items.push_back({item->name, data, item->mode_flags});
    }
  }
  std::sort(items.begin(), items.end(), [](const RawItem& a, const RawItem& b) { return a.name < b.name; });
  return items;
}

TEST(ArchiveSignature, ASignedArchiveChecksAndKeepsItsItems) {
  ScratchDir dir;
  const TestKeys keys;
  const Signed result = SignAndCheck(dir, keys, SampleItems());
  EXPECT_EQ(result.status, SigningStatus::kOk) << result.detail;
  EXPECT_EQ(result.record.version, "1.2.3");
  EXPECT_EQ(result.record.items.size(), 3u);
  const std::vector<RawItem> items = ItemsOf(result.path);
  // Three sample items and the signature record that signing added.
  ASSERT_EQ(items.size(), 4u);
  std::vector<RawItem> expected = SampleItems();
  std::sort(expected.begin(), expected.end(), [](const RawItem& a, const RawItem& b) { return a.name < b.name; });
  // `i` walks the archive's items and `j` the expected ones; `j` stands still at the signature
  // item, which has no counterpart in the samples. This works because both lists are sorted by
  // name.
  for (size_t i = 0, j = 0; i < items.size(); ++i) {
    if (items[i].name == kSignatureItemName) continue;
    EXPECT_EQ(items[i].name, expected[j].name);
    EXPECT_EQ(items[i].data, expected[j].data) << items[i].name;
    EXPECT_EQ(items[i].flags, expected[j].flags) << items[i].name;
    ++j;
  }
}

// Rebuilds the signed archive at `path` from its items changed by `change`.
std::function<Bytes(const Bytes&)> Rebuild(const ScratchDir& dir,
                                           const std::function<void(std::vector<RawItem>*)>& change) {
  // The scratch directory is captured by reference and must outlive the returned function;
  // `change` is copied.
  return [&dir, change](const Bytes& bytes) {
    const std::string copy = dir.Write("copy.upk", bytes);
    std::vector<RawItem> items = ItemsOf(copy);
    change(&items);
    return BuildArchive(items);
  };
}

// Returns a pointer into the vector, good only until the vector grows or shrinks, or null when no
// item has the name.
RawItem* Named(std::vector<RawItem>* items, const std::string& name) {
  for (RawItem& item : *items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// Changes one thing per case in a validly signed archive and expects the matching status. The
// record item itself is a target too: it can be absent, cut short, not compressed, or of another
// format version. An item that appears twice counts as unlisted the second time, although its name
// is in the record.
TEST(ArchiveSignature, EveryTamperingHasItsStatus) {
  ScratchDir dir;
  const TestKeys keys;
  const TestKeys other;
  // An empty detail means that the detail is not compared, as for the swapped items, where either
  // of the two could be named first. Positions such as begin() + 1 refer to the list sorted by
  // name: bin/app, lib/data, update.manifest, update.signature, so the removed item is lib/data.
  const struct {
    const char* label;
    std::function<void(std::vector<RawItem>*)> change;
    SigningStatus status;
    std::string detail;
  } cases[] = {
      {"changed item byte", [](auto* items) { Named(items, "bin/app")->data[100] ^= 1; },
       SigningStatus::kItemMismatch, "bin/app"},
      {"changed manifest", [](auto* items) { Named(items, "update.manifest")->data = Compress("remove \"x\"\n"); },
       SigningStatus::kItemMismatch, "update.manifest"},
      {"swapped items",
       [](auto* items) { std::swap(Named(items, "bin/app")->data, Named(items, "lib/data")->data); },
       SigningStatus::kItemMismatch, ""},
      {"swapped with equal lengths",
       [](auto* items) {
         // The mode stays at the signed 0600, so only the stored bytes can give the item away.
         Named(items, "lib/data")->data = Named(items, "update.manifest")->data;
         Named(items, "lib/data")->flags = 0600;
       },
       SigningStatus::kItemMismatch, "lib/data"},
      {"added item", [](auto* items) { items->push_back({"bin/extra", Compress("evil"), 0755}); },
       SigningStatus::kUnlistedItem, "bin/extra"},
      {"removed item", [](auto* items) { items->erase(items->begin() + 1); }, SigningStatus::kMissingItem, ""},
      {"changed permission bits", [](auto* items) { Named(items, "bin/app")->flags = 04755; },
       SigningStatus::kItemMismatch, "bin/app"},
      {"missing signature",
       [](auto* items) { items->erase(std::remove_if(items->begin(), items->end(), [](const RawItem& item) {
                                        return item.name == kSignatureItemName;
                                      }), items->end()); },
       SigningStatus::kMissing, ""},
      {"truncated record",
       [](auto* items) {
         RawItem* record = Named(items, kSignatureItemName);
         record->data = Compress("UPKS\0\0\0\1");
       },
       SigningStatus::kMalformed, ""},
      {"record that is no bzip2 stream", [](auto* items) { Named(items, kSignatureItemName)->data = "UPKS"; },
       SigningStatus::kMalformed, ""},
      {"record of a later version",
       [](auto* items) { Named(items, kSignatureItemName)->data = Compress(std::string("UPKS\0\0\0\2", 8)); },
       SigningStatus::kUnknownVersion, ""},
      {"second item of one name", [](auto* items) { items->push_back(*Named(items, "lib/data")); },
       SigningStatus::kUnlistedItem, "lib/data"},
  };
  // The cases share one directory, so signing has to replace the signed.upk left by the case
  // before.
  for (const auto& c : cases) {
    const Signed result = SignAndCheck(dir, keys, SampleItems(), Rebuild(dir, c.change));
    EXPECT_EQ(result.status, c.status) << c.label << ": " << SigningStatusText(result.status);
    if (!c.detail.empty()) {
      EXPECT_EQ(result.detail, c.detail) << c.label;
    }
  }
  // The archive is untouched here; only the key used for checking is another one.
  const Signed wrong_key = SignAndCheck(dir, keys, SampleItems(), nullptr, &other.public_key);
  EXPECT_EQ(wrong_key.status, SigningStatus::kBadSignature);
}

// Goes through the refusals in turn: a version that is not dotted numbers, an input that does not
// exist, a repeated item name, an input that is signed already, and an output path that is a
// directory.
TEST(ArchiveSignature, SigningRefusesWhatItCannotSign) {
  ScratchDir dir;
  const TestKeys keys;
  std::string error;
  const std::string input = dir.Write("in.upk", BuildArchive(SampleItems()));
  EXPECT_EQ(SignArchive(input, dir / "out.upk", keys.secret_key, "1.x", &error), SigningStatus::kMalformed);
  EXPECT_EQ(SignArchive(dir / "none.upk", dir / "out.upk", keys.secret_key, "1", &error), SigningStatus::kRead);
  std::vector<RawItem> twice = SampleItems();
  // push_back() copes with an element of the same vector, even when it has to reallocate.
  twice.push_back(twice[0]);
  const std::string dup = dir.Write("dup.upk", BuildArchive(twice));
  EXPECT_EQ(SignArchive(dup, dir / "out.upk", keys.secret_key, "1", &error), SigningStatus::kMalformed);
  // Asserted rather than expected, because the next step takes this output as its input.
  ASSERT_EQ(SignArchive(input, dir / "out.upk", keys.secret_key, "1", &error), SigningStatus::kOk) << error;
  EXPECT_EQ(SignArchive(dir / "out.upk", dir / "again.upk", keys.secret_key, "2", &error),
            SigningStatus::kMalformed);
  EXPECT_NE(error.find("signed already"), std::string::npos) << error;
  EXPECT_EQ(SignArchive(input, dir.path(), keys.secret_key, "1", &error), SigningStatus::kWrite);
  // Neither the refused runs nor the successful one may leave the partial output file behind.
  EXPECT_FALSE(testsupport::Exists(dir / "out.upk.part"));
}

}  // namespace
