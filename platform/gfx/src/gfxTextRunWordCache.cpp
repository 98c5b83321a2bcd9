/*
 * Builds text runs out of words that are shaped once and then reused. A text is cut at its spaces,
 * each piece is looked up by font group, shaping flags, text and bidi levels, and its glyphs are
 * appended to the run at the piece's offset; a miss shapes the piece and normally stores it. One
 * table serves all callers, is created on first use and drops the least recently used words beyond
 * its limit. It takes no lock, so calls must not overlap between threads. Words are counted, so a
 * run can outlast the table's hold on them.
 */
#include "gfxTextRunWordCache.h"

#include <list>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfxFontGroup.h"
#include "gfxShapedWord.h"
#include "gfxShaper.h"
#include "gfxTextRun.h"
#include "gfxTextRunBuilder.h"
#include "gfxWordCacheShutdown.h"

namespace {

// Words longer than this are shaped in place and never cached.
constexpr PRUint32 kMaxCachedWordLength = 128;
constexpr PRUint32 kDefaultMaxWords = 20000;

// A word's bidi levels come from the whole text it stands in (a word of
// left-to-right letters between right-to-left ones is shaped and placed
// differently), so they are part of the key; empty when all are 0.
typedef std::basic_string<PRUint8> Levels;
typedef std::basic_string_view<PRUint8> LevelsView;

struct WordKey {
  PRUint64 mGroupSerial;
  // A flag that changes the glyphs must be part of TEXT_SHAPING_FLAGS, or words shaped differently
  // would share one entry.
  PRUint32 mFlags;  // the shaping flags only
  std::u16string mText;
  Levels mLevels;
};

// Borrows what WordKey owns, so a hit costs no copy of the text. It is good only while the
// caller's text and levels live.
struct WordKeyView {
  PRUint64 mGroupSerial;
  PRUint32 mFlags;
  std::u16string_view mText;
  LevelsView mLevels;
};

// An owned key is hashed through its view, so both forms give the same value. The table needs
// that, along with is_transparent here and in WordEqual, to find a WordKey by a WordKeyView.
struct WordHash {
  using is_transparent = void;
  size_t operator()(const WordKeyView& aKey) const {
    size_t hash = std::hash<std::u16string_view>()(aKey.mText);
    hash ^= std::hash<PRUint64>()(aKey.mGroupSerial) + 0x9e3779b97f4a7c15ULL + (hash << 6) +
            (hash >> 2);
    for (PRUint8 level : aKey.mLevels) hash = hash * 31 + level;
    return hash ^ (size_t(aKey.mFlags) << 1);
  }
  size_t operator()(const WordKey& aKey) const { return (*this)(WordEqualView(aKey)); }
  static WordKeyView WordEqualView(const WordKey& aKey) {
    return {aKey.mGroupSerial, aKey.mFlags, aKey.mText, aKey.mLevels};
  }
};

struct WordEqual {
  using is_transparent = void;
  static WordKeyView View(const WordKey& aKey) { return WordHash::WordEqualView(aKey); }
  static WordKeyView View(const WordKeyView& aKey) { return aKey; }
  template <class A, class B>
  bool operator()(const A& aA, const B& aB) const {
    WordKeyView a = View(aA), b = View(aB);
    return a.mGroupSerial == b.mGroupSerial && a.mFlags == b.mFlags && a.mText == b.mText &&
           a.mLevels == b.mLevels;
  }
};

class WordCache {
 public:
  // The entries hold plain pointers, so destroying the table alone would not give back their
  // references.
  ~WordCache() { Trim(0); }

  // The word's glyphs, shaped now when not cached; the result carries a
  // reference for the caller.
  // aLevels: the level of each unit, or empty when all are 0.
  gfxShapedWord* Lookup(gfxFontGroup* aGroup, PRUint32 aFlags, std::u16string_view aText,
                        LevelsView aLevels) {
    ++mStats.mLookups;
    WordKeyView key{aGroup->GetSerial(), aFlags & gfxTextRunFactory::TEXT_SHAPING_FLAGS, aText,
                    aLevels};
    auto found = mWords.find(key);
    if (found != mWords.end()) {
      // Splicing moves the list node itself, so the iterator kept in the entry stays valid.
      ++mStats.mHits;
      // Most recently used first.
      mOrder.splice(mOrder.begin(), mOrder, found->second.mOrder);
      found->second.mWord->AddRef();
      return found->second.mWord;
    }
    gfxShapedWord* word = Shape(aGroup, aFlags, aText, aLevels);
    // A new word starts with a count of 0, so this first reference is the caller's.
    word->AddRef();
    if (aText.size() <= kMaxCachedWordLength && mMaxWords > 0) {
      word->AddRef();  // the cache's own
      // The key takes its own copies here, because the views end with the caller's text.
      auto added = mWords.emplace(
          WordKey{key.mGroupSerial, key.mFlags, std::u16string(aText), Levels(aLevels)},
          Entry{word, {}});
      // The order names the key inside the table (its nodes do not move).
      mOrder.push_front(&added.first->first);
      added.first->second.mOrder = mOrder.begin();
      // The new word is at the front and the limit is at least 1, so it survives. With a limit of
      // 2 and the order b, a, adding c gives c, b, a and drops a.
      Trim(mMaxWords);
    }
    return word;
  }

  // A lower limit takes effect at once. With 0 the table is emptied and Lookup stores nothing
  // more.
  void SetMaxWords(PRUint32 aMaxWords) {
    mMaxWords = aMaxWords;
    Trim(mMaxWords);
  }

  // Drops the least recently used words until at most aCount are left.
  void Trim(size_t aCount) {
    while (mWords.size() > aCount) {
      // The list's last item points at a key inside the table, so the entry is found first and
      // erased last. Release gives up only the table's reference; runs that use the word keep it
      // alive.
      auto found = mWords.find(*mOrder.back());
      found->second.mWord->Release();
      mOrder.pop_back();
      mWords.erase(found);
      // Emptying the table on purpose is not counted as eviction.
      if (aCount) ++mStats.mEvictions;
    }
  }

  gfxTextRunWordCache::Statistics Stats() const {
    gfxTextRunWordCache::Statistics stats = mStats;
    stats.mWords = PRUint32(mWords.size());
    return stats;
  }
  void ResetStats() { mStats = {}; }

 private:
  struct Entry {
    gfxShapedWord* mWord;                 // one reference held
    std::list<const WordKey*>::iterator mOrder;  // its place in mOrder
  };

  static gfxShapedWord* Shape(gfxFontGroup* aGroup, PRUint32 aFlags, std::u16string_view aText,
                              LevelsView aLevels) {
    // Plain new may throw; MakeCachedRun catches that and returns null.
    auto* word = new gfxShapedWord();
    gfxGlyphSink sink = word->Sink();
    // Null levels let the shaper find them itself. It gets 0 throughout, as levels are empty only
    // when the whole text passed as plain left-to-right.
    gfxShapeText(aGroup, aText.data(), PRUint32(aText.size()), aFlags, sink,
                 aLevels.empty() ? nullptr : aLevels.data());
    return word;
  }

  std::unordered_map<WordKey, Entry, WordHash, WordEqual> mWords;
  std::list<const WordKey*> mOrder;  // the keys of mWords, most recently used first
  PRUint32 mMaxWords = kDefaultMaxWords;
  gfxTextRunWordCache::Statistics mStats = {};
};

// A pointer rather than a static object, so that shutdown can drop the words, and the faces they
// use, before the font cache is destroyed.
WordCache* sCache = nullptr;

WordCache& Cache() {
  if (!sCache) sCache = new WordCache();
  return *sCache;
}

gfxTextRun* MakeRunFromWords(std::u16string aText, gfxFontGroup* aGroup,
                             const gfxTextRunFactory::Parameters* aParams, PRUint32 aFlags) {
  gfxTextRun* run = gfxTextRunBuilder::NewRun(aGroup, aParams, std::move(aText), aFlags);
  if (!run) return nullptr;
  WordCache& cache = Cache();
  // The text has been moved into the run, so the views below must refer to the run's copy.
  const std::u16string& text = run->GetText();
  const PRUint32 length = run->GetLength();
  std::vector<PRUint8> levels;
  // Levels are found before the cut, while each word still has its neighbours.
  bool bidi = gfxBidiLevels(text.data(), length, aFlags, levels);
  // Each space is a piece of its own: "ab  c" gives "ab", " ", " " and "c" at 0, 2, 3 and 4. A
  // word is therefore stored without the spaces beside it.
  for (PRUint32 start = 0; start < length;) {
    PRUint32 end = start + 1;
    if (text[start] != u' ') {
      while (end < length && text[end] != u' ') ++end;
    }
    LevelsView wordLevels = bidi ? LevelsView(levels.data() + start, end - start) : LevelsView();
    gfxShapedWord* word = cache.Lookup(
        aGroup, aFlags, std::u16string_view(text).substr(start, end - start), wordLevels);
    // The reference from Lookup passes to the run, which releases it in DropWords.
    gfxTextRunBuilder::Words(run).push_back(word);
    // Stored words count characters from 0 and use a scale of 1; this sink carries the piece's
    // offset and the run's own scale.
    gfxGlyphSink sink = gfxTextRunBuilder::SinkFor(run, start);
    sink.AppendShaped(word->Glyphs(), word->Runs());
    start = end;
  }
  return run;
}

template <class Unit>
gfxTextRun* MakeCachedRun(const Unit* aText, PRUint32 aLength, gfxFontGroup* aGroup,
                          const gfxTextRunFactory::Parameters* aParams, PRUint32 aFlags) {
  // Null text is accepted with length 0 and gives an empty run.
  if (!aGroup || (!aText && aLength)) return nullptr;
  try {
    // Units are widened one by one, so 8-bit text is read as Latin-1: byte 0xE9 becomes U+00E9.
    return MakeRunFromWords(std::u16string(aText, aText + aLength), aGroup, aParams, aFlags);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

gfxTextRun* gfxTextRunWordCache::MakeTextRun(const PRUnichar* aText, PRUint32 aLength,
                                             gfxFontGroup* aGroup,
                                             const gfxTextRunFactory::Parameters* aParams,
                                             PRUint32 aFlags) {
  return MakeCachedRun(aText, aLength, aGroup, aParams,
                       aFlags | gfxTextRunFactory::TEXT_IS_16BIT);
}

gfxTextRun* gfxTextRunWordCache::MakeTextRun(const PRUint8* aText, PRUint32 aLength,
                                             gfxFontGroup* aGroup,
                                             const gfxTextRunFactory::Parameters* aParams,
                                             PRUint32 aFlags) {
  return MakeCachedRun(aText, aLength, aGroup, aParams, aFlags | gfxTextRunFactory::TEXT_IS_8BIT);
}

// The run itself is not deleted, and words still in the table stay there.
void gfxTextRunWordCache::RemoveTextRun(gfxTextRun* aRun) {
  if (aRun) aRun->DropWords();
}

gfxTextRunWordCache::Statistics gfxTextRunWordCache::GetStatistics() { return Cache().Stats(); }

void gfxTextRunWordCache::ResetStatistics() { Cache().ResetStats(); }

void gfxTextRunWordCache::SetMaxWords(PRUint32 aMaxWords) { Cache().SetMaxWords(aMaxWords); }

// Doesn't create a table just to empty it. The limit and the statistics are kept.
void gfxTextRunWordCache::Flush() {
  if (sCache) sCache->Trim(0);
}

// May be called twice. A later use starts a new table with the default limit and fresh statistics.
void gfxWordCacheShutdown() {
  delete sCache;
  sCache = nullptr;
}
