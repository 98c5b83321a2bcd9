/*
 * Tests the byte form of the signature record. Most tests encode a small sample record with a
 * fresh key pair, damage the resulting bytes and look at the status that reading gives. Damage to
 * the form must show as malformed or as an unknown version, while damage that keeps the form
 * intact is left for the signature to catch. The last tests turn to encoding: what it must refuse,
 * and the extreme records it must still accept.
 */
#include "signing/signature_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_test_keys.h"

namespace {

// FieldFaultsHaveTheirOwnStatus relies on the lengths used here: 6 characters of version text and
// 15 in the first item's name. Changing either moves the offsets in its table.
SignatureRecord SampleRecord() {
  SignatureRecord record;
  record.version = "2.10.1";
  record.items.push_back(TestItem("update.manifest", 0644, "manifest bytes"));
  record.items.push_back(TestItem("bin/app", 0755, "app bytes"));
  record.items.push_back(TestItem("lib/libfoo.so.1.2", 0644, std::string(3000, 'x')));
  return record;
}

std::vector<uint8_t> Encoded(const SignatureRecord& record, const TestKeys& keys) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(EncodeSignatureRecord(record, keys.secret_key, &bytes), SigningStatus::kOk);
  return bytes;
}

// Drops the record and keeps the status, for tests that only ask whether the bytes are accepted.
SigningStatus Read(const std::vector<uint8_t>& bytes, const TestKeys& keys) {
  SignatureRecord record;
  return ReadSignatureRecord(bytes.data(), bytes.size(), keys.public_key, &record);
}

// Overwrites four bytes, highest first: 0x10000 becomes 00 01 00 00. The vector must already reach
// to at + 4.
void PutBE32At(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

TEST(SignatureRecord, RoundTrips) {
  const TestKeys keys;
  const SignatureRecord record = SampleRecord();
  const std::vector<uint8_t> bytes = Encoded(record, keys);
  SignatureRecord read;
  ASSERT_EQ(ReadSignatureRecord(bytes.data(), bytes.size(), keys.public_key, &read), SigningStatus::kOk);
  EXPECT_EQ(read.version, record.version);
  // Asserted, since the loop below indexes both lists.
  ASSERT_EQ(read.items.size(), record.items.size());
  for (size_t i = 0; i < read.items.size(); ++i) {
    EXPECT_EQ(read.items[i].name, record.items[i].name);
    EXPECT_EQ(read.items[i].mode, record.items[i].mode);
    EXPECT_EQ(read.items[i].stored_length, record.items[i].stored_length);
    EXPECT_TRUE(read.items[i].digest == record.items[i].digest);
  }
}

// Flips the lowest bit of each byte in turn. The loop asks only that reading fails, because the
// status depends on the byte: a length field gives a malformed record, a digest byte a bad
// signature.
TEST(SignatureRecord, AnotherKeyOrAnyChangedByteIsRefused) {
  const TestKeys keys;
  const TestKeys other;
  const std::vector<uint8_t> bytes = Encoded(SampleRecord(), keys);
  EXPECT_EQ(Read(bytes, other), SigningStatus::kBadSignature);
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::vector<uint8_t> changed = bytes;
    changed[at] ^= 0x01;
    EXPECT_NE(Read(changed, keys), SigningStatus::kOk) << "byte " << at;
  }
  // A changed digest or mode keeps the record well formed: only the
  // signature tells.
  std::vector<uint8_t> changed = bytes;
  // Steps back over the 64-byte signature to the last byte of the last item's digest, where any
  // value is well formed.
  changed[bytes.size() - 64 - 1] ^= 0x80;
  EXPECT_EQ(Read(changed, keys), SigningStatus::kBadSignature);
}

// Cuts the record at each possible length, down to nothing. Parsing comes before the signature
// check and wants exactly one whole signature after the items, so a cut never gets as far as a bad
// signature.
TEST(SignatureRecord, EveryTruncationIsMalformed) {
  const TestKeys keys;
  const std::vector<uint8_t> bytes = Encoded(SampleRecord(), keys);
  for (size_t size = 0; size < bytes.size(); ++size) {
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
    const SigningStatus status = Read(cut, keys);
    EXPECT_EQ(status, SigningStatus::kMalformed) << "first " << size << " bytes";
  }
}

// Overwrites one 32-bit field per case and leaves the rest as signed. The signature no longer
// matches in these cases, yet the fault in the form must be reported, as it is found first.
TEST(SignatureRecord, FieldFaultsHaveTheirOwnStatus) {
  const TestKeys keys;
  const std::vector<uint8_t> good = Encoded(SampleRecord(), keys);
  // That makes 18. The first item's name length follows at 22 and its name at 26; 15 characters
  // on, its mode stands at 41, which is count_at + 8 + 15.
  const size_t count_at = 12 + 6;  // after magic, version, length and "2.10.1"
  const struct {
    const char* label;
    size_t at;
    uint32_t value;
    SigningStatus status;
  } cases[] = {
      {"record version 2", 4, 2, SigningStatus::kUnknownVersion},
      {"record version 0", 4, 0, SigningStatus::kUnknownVersion},
      {"wrong magic", 0, 0x55504B54, SigningStatus::kMalformed},
      {"version longer than the record", 8, 0xFFFFFFF0, SigningStatus::kMalformed},
      {"version too long", 8, 65, SigningStatus::kMalformed},
      {"count too large", count_at, 0x7FFFFFFF, SigningStatus::kMalformed},
      {"one item fewer", count_at, 2, SigningStatus::kMalformed},
      {"one item more", count_at, 4, SigningStatus::kMalformed},
      {"empty name", count_at + 4, 0, SigningStatus::kMalformed},
      {"name past the end", count_at + 4, 0xFFFFFFFF, SigningStatus::kMalformed},
      {"mode above 16 bits", count_at + 8 + 15, 0x10000, SigningStatus::kMalformed},
  };
  // With a count of 2 the third item is left over in front of the signature, so the bytes that
  // remain are more than a signature.
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    PutBE32At(&bytes, c.at, c.value);
    EXPECT_EQ(Read(bytes, keys), c.status) << c.label;
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_EQ(Read(longer, keys), SigningStatus::kMalformed) << "a byte after the signature";
  std::vector<uint8_t> bad_text = good;
  // Offset 12 is the first character of the version text, which becomes "x.10.1".
  bad_text[12] = 'x';
  EXPECT_EQ(Read(bad_text, keys), SigningStatus::kMalformed) << "version text not dotted";
}

// Encoding applies the same rules as reading, so that no record is signed which would be refused
// later. Apart from the repeated item, each case breaks one rule and keeps the other fields valid.
TEST(SignatureRecord, OnlyWellFormedRecordsAreMade) {
  const TestKeys keys;
  std::vector<uint8_t> bytes;
  SignatureRecord record = SampleRecord();
  record.items.push_back(record.items[1]);
  EXPECT_EQ(EncodeSignatureRecord(record, keys.secret_key, &bytes), SigningStatus::kMalformed) << "duplicate";
  const struct {
    const char* label;
    std::string version;
    std::string name;
    uint32_t mode;
  } cases[] = {
      {"no version", "", "a", 0644},
      {"version not dotted", "1.x", "a", 0644},
      {"empty name", "1", "", 0644},
      {"NUL in name", "1", std::string("a\0b", 3), 0644},
      {"name too long", "1", std::string(kMaxSignedNameLength + 1, 'n'), 0644},
      {"mode too large", "1", "a", 0x10000},
  };
  for (const auto& c : cases) {
    SignatureRecord bad;
    bad.version = c.version;
    bad.items.push_back(TestItem(c.name, c.mode, "x"));
    EXPECT_EQ(EncodeSignatureRecord(bad, keys.secret_key, &bytes), SigningStatus::kMalformed) << c.label;
  }
  // The other side of the limits: the longest name, the highest mode and an item with no stored
  // bytes must pass in both directions.
  SignatureRecord longest;
  longest.version = "1";
  longest.items.push_back(TestItem(std::string(kMaxSignedNameLength, 'n'), 0xFFFF, ""));
  EXPECT_EQ(Read(Encoded(longest, keys), keys), SigningStatus::kOk);
}

// The smallest record has 81 bytes here: 16 of fixed fields, 1 of version text and 64 of
// signature.
TEST(SignatureRecord, ARecordWithoutItemsIsWellFormed) {
  const TestKeys keys;
  SignatureRecord record;
  record.version = "1";
  EXPECT_EQ(Read(Encoded(record, keys), keys), SigningStatus::kOk);
}

}  // namespace
