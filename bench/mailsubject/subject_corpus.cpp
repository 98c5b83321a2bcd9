/*
 * Builds the subject list from small fixed tables by drawing a prefix and a topic for each entry
 * from one seeded generator. Plain entries are stored as drawn, while the others pass through the
 * header encoder first. All draws share the generator's state, so adding, removing or reordering
 * one changes every later subject.
 */
#include "subject_corpus.h"

#include <random>

#include "rfc2047.h"

namespace {

// Repeated entries act as weights: the empty prefix fills 3 of 15 places, so about a fifth of
// plain subjects have none.
const char* const kPrefixes[] = {"",        "",          "",         "Re: ",      "Re: ",
                                 "RE: ",    "Re: Re: ",  "Re[2]: ",  "Re(3): ",   "AW: ",
                                 "SV: ",    "re: RE: ",  "Re:",      "  Re: ",    "Fwd: "};
const char* const kTopics[] = {
    "Meeting on Thursday",     "Quarterly report draft",   "Lunch?",
    "Build failure on main",   "Invoice 2024-0117",        "Holiday schedule",
    "Your order has shipped",  "Question about the API",   "Team offsite agenda",
    "Weekly status",           "Re-run of the benchmark",  "Password reset request",
    "Photos from the weekend", "Contract renewal",         "Server maintenance window",
};
// Texts that need encoding (UTF-8).
const char* const kForeignTopics[] = {
    "\xC3\x86" "blegr\xC3\xB8" "d og fl\xC3\xB8" "de",    // Danish
    "M\xC3\xB6" "te p\xC3\xA5 fredag",                     // Swedish
    "R\xC3\xA9" "union de l'\xC3\xA9quipe",                // French
    "\xC3\x9C" "bersicht f\xC3\xBCr M\xC3\xA4rz",          // German
    "\xE4\xBC\x9A\xE8\xAD\xB0\xE3\x81\xAE\xE4\xBA\x88\xE5\xAE\x9A",  // Japanese
    "\xD0\x92\xD1\x81\xD1\x82\xD1\x80\xD0\xB5\xD1\x87\xD0\xB0 \xD0\xB2 \xD0\xBF\xD1\x8F\xD1\x82\xD0\xBD\xD0\xB8\xD1\x86\xD1\x83",  // Russian
};
const char* const kLocalizedPrefixes[] = {"", "Re: ", "SV: ", "AW: ", "\xC3\x86\xC3\x98\xC3\x85: "};

}  // namespace

SubjectCorpus MakeSubjectCorpus(size_t aCount, unsigned aSeed) {
  std::mt19937 rng(aSeed);
  // Takes the array by reference so that std::size sees its length; the distribution includes both
  // bounds, hence the minus one.
  auto pick = [&rng](const auto& aArray) {
    return aArray[std::uniform_int_distribution<size_t>(0, std::size(aArray) - 1)(rng)];
  };
  SubjectCorpus corpus;
  for (size_t i = 0; i < aCount; ++i) {
    // Indexes 3, 7, 11 and so on are encoded, so 100000 subjects give 75000 plain and 25000
    // encoded.
    if (i % 4 != 3) {
      corpus.plain.push_back(std::string(pick(kPrefixes)) + pick(kTopics));
      continue;
    }
    std::string text = std::string(pick(kLocalizedPrefixes)) + pick(kForeignTopics);
    const char* charset = (rng() & 1) ? "UTF-8" : "ISO-8859-1";
    std::string encoded;
    orvex::mime::EncodeHeader(text, charset, 9, 72, encoded);
    // Some mailers put a plain prefix in front of the encoded words.
    corpus.encoded.push_back(std::string((rng() % 3 == 0) ? "Re: " : "") + encoded);
  }
  return corpus;
}
