#ifndef bench_mailsubject_subject_corpus_h__
#define bench_mailsubject_subject_corpus_h__

// A generated list of realistic mail subjects: reply prefixes of several
// kinds and languages in front of everyday topics, a quarter of them MIME
// encoded (Q and B, Latin and UTF-8 texts). The same seed gives the same
// list.

#include <string>
#include <vector>

struct SubjectCorpus {
  std::vector<std::string> plain;
  std::vector<std::string> encoded;
};

SubjectCorpus MakeSubjectCorpus(size_t aCount, unsigned aSeed = 2047);

#endif  // bench_mailsubject_subject_corpus_h__
