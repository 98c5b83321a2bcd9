// NS_MsgStripRE on plain and on MIME encoded subjects against a plain loop
// that only skips "Re:" prefixes, and the header decoder on its own. The
// decoder's figures are compared with Python's email.header by
// compare_decoder.py, which reads the list written by --write-subjects.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "nsCOMPtr.h"
#include "nsIMimeConverter.h"
#include "nsIPrefBranch.h"
#include "nsMemory.h"
#include "mailsubject/nsMsgStripRE.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"
#include "subject_corpus.h"

namespace {

constexpr size_t kSubjects = 100000;

const SubjectCorpus& Corpus() {
  static const SubjectCorpus corpus = MakeSubjectCorpus(kSubjects);
  return corpus;
}

// The baseline: skips white space and "Re:" and nothing else.
const char* SkipRe(const char* aSubject, size_t aLength) {
  const char* s = aSubject;
  const char* end = aSubject + aLength;
  for (;;) {
    while (s < end && (*s == ' ' || *s == '\t')) ++s;
    if (end - s >= 3 && s[0] == 'R' && s[1] == 'e' && s[2] == ':') {
      s += 3;
      continue;
    }
    return s;
  }
}

void StripAll(benchmark::State& aState, const std::vector<std::string>& aSubjects) {
  for (auto _ : aState) {
    for (const std::string& subject : aSubjects) {
      const char* p = subject.c_str();
      PRUint32 length = PRUint32(subject.size());
      char* out = nullptr;
      benchmark::DoNotOptimize(NS_MsgStripRE(&p, &length, &out));
      NS_Free(out);
    }
  }
  aState.SetItemsProcessed(int64_t(aState.iterations() * aSubjects.size()));
}

void BM_StripRE_Plain(benchmark::State& aState) { StripAll(aState, Corpus().plain); }
void BM_StripRE_Encoded(benchmark::State& aState) { StripAll(aState, Corpus().encoded); }

void BM_SkipReLoop_Plain(benchmark::State& aState) {
  const auto& subjects = Corpus().plain;
  for (auto _ : aState) {
    for (const std::string& subject : subjects) {
      benchmark::DoNotOptimize(SkipRe(subject.data(), subject.size()));
    }
  }
  aState.SetItemsProcessed(int64_t(aState.iterations() * subjects.size()));
}

void BM_DecodeHeader_All(benchmark::State& aState) {
  nsCOMPtr<nsIMimeConverter> converter = do_GetService(NS_MIME_CONVERTER_CONTRACTID);
  size_t count = 0;
  for (auto _ : aState) {
    for (const auto* list : {&Corpus().plain, &Corpus().encoded}) {
      for (const std::string& subject : *list) {
        char* out = nullptr;
        converter->DecodeHeader(subject.c_str(), nullptr, PR_FALSE, PR_TRUE, &out);
        benchmark::DoNotOptimize(out);
        NS_Free(out);
        ++count;
      }
    }
  }
  aState.SetItemsProcessed(int64_t(count));
}

BENCHMARK(BM_StripRE_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripRE_Encoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkipReLoop_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHeader_All)->Unit(benchmark::kMillisecond);

// One subject a line, folds written as "\r\n " kept on one line by
// escaping CR and LF.
bool WriteSubjects(const char* aPath) {
  std::ofstream out(aPath, std::ios::binary);
  for (const auto* list : {&Corpus().plain, &Corpus().encoded}) {
    for (std::string subject : *list) {
      for (size_t at; (at = subject.find("\r\n")) != std::string::npos;) subject.replace(at, 2, "\\r\\n");
      out << subject << '\n';
    }
  }
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--write-subjects") == 0) return WriteSubjects(argv[2]) ? 0 : 1;
  NS_InitORVEX2(nullptr, nullptr, nullptr);
  {
    nsCOMPtr<nsIPrefBranch> prefs = do_GetService(NS_PREFSERVICE_CONTRACTID);
    if (prefs) prefs->SetCharPref(NS_LOCALIZED_RE_PREF, "SV,AW,\xC3\x86\xC3\x98\xC3\x85");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  NS_ShutdownORVEX(nullptr);
  return 0;
}
