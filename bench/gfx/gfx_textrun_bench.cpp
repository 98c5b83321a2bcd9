// Text layout cost of the graphics library against raw shaping, and what
// the word cache saves on prose.
//
// - TextRunPerfPass: one pass of test_textrun_perf's work over its table
//   (font group per change of family list, a run per word from the group's
//   own factory, its advance, its deletion).
// - RawShapingPass: hb_shape alone over the same words with the same faces
//   (the faces each word's runs used, found once beforehand), reusing one
//   buffer: no font-group, run or measurement work.
// - FontGroupChanges: only the font groups of one pass (one per change of
//   family list), to tell group cost from run cost.
// - PassOverRawShaping: both, alternately in each iteration; the counter
//   "ratio" is pass time over raw shaping time.
// - Prose/WordCache and Prose/NoCache: the lines of a few thousand words of
//   prose (the GPL text that every Debian system carries) made into runs
//   through the word cache (runs removed and deleted after measuring) or
//   straight from the font group; "hit_rate" is the cache's share of words
//   found, and WordCacheSpeedup's "speedup" is no-cache time over cache
//   time, both measured alternately in one iteration.
//
// Run with --benchmark_counters_tabular=true.

#include <benchmark/benchmark.h>
#include <hb.h>
#include <prinrval.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TextRunPerf.h"
#include "gfxContext.h"
#include "gfxFont.h"
#include "gfxFontGroup.h"
#include "gfxPlatform.h"
#include "gfxTestSetup.h"
#include "gfxTextRun.h"
#include "gfxTextRunWordCache.h"
#include "nsOrvex.h"
#include "nsReadableUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

gfxContext* Context() {
  static gfxContext* context = [] {
    NS_InitORVEX2(nullptr, nullptr, nullptr);
    if (gfxPlatform::Init() < 0) {
      fprintf(stderr, "graphics platform cannot start\n");
      exit(1);
    }
    return MakeContext();
  }();
  return context;
}

double TimePass() {
  gfxContext* context = Context();
  auto start = Clock::now();
  for (unsigned i = 0; i < kTestListLength; ++i) RunTest(&testList[i], context);
  ReleaseFontGroup();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One face's share of a word, ready for hb_shape.
struct Segment {
  hb_font_t* font;
  std::u16string text;
};

// The words of the table split by the faces their runs used. The groups
// stay referenced so that their faces live.
const std::vector<Segment>& Segments() {
  static std::vector<Segment> segments = [] {
    gfxContext* context = Context();
    gfxTextRunFactory::Parameters params = MakeRunParameters(context);
    std::map<std::string, gfxFontGroup*> groups;
    std::vector<Segment> result;
    gfxFontStyle style(FONT_STYLE_NORMAL, 400, 16.0, "x-western", 0.0, 0, 0, 0);
    for (unsigned i = 0; i < kTestListLength; ++i) {
      gfxFontGroup*& group = groups[testList[i].families];
      if (!group) {
        NS_ConvertUTF8toUTF16 families(testList[i].families);
        group = gfxPlatform::GetPlatform()->NewFontGroup(
            std::u16string_view(families.get(), families.Length()), &style, nullptr);
        group->AddRef();
      }
      NS_ConvertUTF8toUTF16 text(testList[i].text);
      gfxTextRun* run = group->NewTextRun(text.get(), text.Length(), &params, 0x101);
      for (const gfxTextRun::GlyphRun& glyphRun : run->GetGlyphRuns()) {
        result.push_back(Segment{glyphRun.mFont->GetHBFont(),
                                 run->GetText().substr(glyphRun.mCharacterOffset,
                                                       glyphRun.mCharacterEnd -
                                                           glyphRun.mCharacterOffset)});
      }
      delete run;
    }
    return result;
  }();
  return segments;
}

double TimeRawShaping() {
  const std::vector<Segment>& segments = Segments();
  hb_buffer_t* buffer = hb_buffer_create();
  auto start = Clock::now();
  for (const Segment& segment : segments) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(segment.text.data()),
                        int(segment.text.size()), 0, int(segment.text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(segment.font, buffer, nullptr, 0);
    benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  hb_buffer_destroy(buffer);
  return seconds;
}

// Time per word of the table, in nanoseconds.
benchmark::Counter NanosecondsPerWord() {
  return benchmark::Counter(double(kTestListLength) * 1e-9,
                            benchmark::Counter::kIsIterationInvariantRate |
                                benchmark::Counter::kInvert);
}

// The first pass loads the faces; the measured passes start warm, as the
// raw shaping, which runs over faces already loaded, does.
void WarmUp() {
  static const bool warm = (TimePass(), true);
  (void)warm;
}

void TextRunPerfPass(benchmark::State& state) {
  WarmUp();
  for (auto _ : state) state.SetIterationTime(TimePass());
  state.counters["ns_per_word"] = NanosecondsPerWord();
}

void RawShapingPass(benchmark::State& state) {
  Segments();
  for (auto _ : state) state.SetIterationTime(TimeRawShaping());
  state.counters["ns_per_word"] = NanosecondsPerWord();
}

void FontGroupChanges(benchmark::State& state) {
  Context();
  gfxFontStyle style(FONT_STYLE_NORMAL, 400, 16.0, "x-western", 0.0, 0, 0, 0);
  for (auto _ : state) {
    gfxFontGroup* group = nullptr;
    for (unsigned i = 0; i < kTestListLength; ++i) {
      if (i > 0 && strcmp(testList[i].families, testList[i - 1].families) == 0) continue;
      NS_ConvertUTF8toUTF16 families(testList[i].families);
      gfxFontGroup* next = gfxPlatform::GetPlatform()->NewFontGroup(
          std::u16string_view(families.get(), families.Length()), &style, nullptr);
      next->AddRef();
      if (group) group->Release();
      group = next;
    }
    group->Release();
  }
}

void PassOverRawShaping(benchmark::State& state) {
  WarmUp();
  Segments();
  double pass = 0, raw = 0;
  for (auto _ : state) {
    pass += TimePass();
    raw += TimeRawShaping();
  }
  state.counters["ratio"] = pass / raw;
}

// The non-empty lines of the prose, as 16-bit text.
const std::vector<std::u16string>& ProseLines() {
  static std::vector<std::u16string> lines = [] {
    std::vector<std::u16string> result;
    std::ifstream in("/usr/share/common-licenses/GPL-3");
    std::string line;
    while (std::getline(in, line)) {
      size_t start = line.find_first_not_of(' ');
      if (start == std::string::npos) continue;
      NS_ConvertUTF8toUTF16 text(line.c_str() + start);
      result.emplace_back(text.get(), text.Length());
    }
    return result;
  }();
  return lines;
}

gfxFontGroup* ProseGroup() {
  static gfxFontGroup* group = [] {
    static gfxFontStyle style(FONT_STYLE_NORMAL, 400, 16.0, "x-western", 0.0, 0, 0, 0);
    gfxFontGroup* g = gfxPlatform::GetPlatform()->NewFontGroup(u"serif", &style, nullptr);
    g->AddRef();
    return g;
  }();
  return group;
}

double TimeProse(bool aUseCache) {
  gfxTextRunFactory::Parameters params = MakeRunParameters(Context());
  gfxFontGroup* group = ProseGroup();
  auto start = Clock::now();
  for (const std::u16string& line : ProseLines()) {
    gfxTextRun* run =
        aUseCache ? gfxTextRunWordCache::MakeTextRun(line.data(), PRUint32(line.size()), group,
                                                     &params, 0x101)
                  : group->NewTextRun(line.data(), PRUint32(line.size()), &params, 0x101);
    benchmark::DoNotOptimize(run->GetAdvanceWidth(0, run->GetLength(), nullptr));
    if (aUseCache) gfxTextRunWordCache::RemoveTextRun(run);
    delete run;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void ProseWordCache(benchmark::State& state) {
  ProseLines();
  gfxTextRunWordCache::Flush();
  gfxTextRunWordCache::ResetStatistics();
  for (auto _ : state) state.SetIterationTime(TimeProse(true));
  gfxTextRunWordCache::Statistics stats = gfxTextRunWordCache::GetStatistics();
  state.counters["hit_rate"] = double(stats.mHits) / double(stats.mLookups);
}

void ProseNoCache(benchmark::State& state) {
  ProseLines();
  for (auto _ : state) state.SetIterationTime(TimeProse(false));
}

// One cold pass: the cache starts empty, so its hits are the prose's own
// repetitions.
void WordCacheSpeedup(benchmark::State& state) {
  ProseLines();
  double cached = 0, uncached = 0;
  PRUint64 hits = 0, lookups = 0;
  for (auto _ : state) {
    gfxTextRunWordCache::Flush();
    gfxTextRunWordCache::ResetStatistics();
    cached += TimeProse(true);
    gfxTextRunWordCache::Statistics stats = gfxTextRunWordCache::GetStatistics();
    hits += stats.mHits;
    lookups += stats.mLookups;
    uncached += TimeProse(false);
  }
  state.counters["speedup"] = uncached / cached;
  state.counters["cold_hit_rate"] = double(hits) / double(lookups);
}

}  // namespace

BENCHMARK(TextRunPerfPass)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RawShapingPass)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FontGroupChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(PassOverRawShaping)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ProseWordCache)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ProseNoCache)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WordCacheSpeedup)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
