// textrun-view: lays out a text with a family list and a style through the
// graphics library and prints its glyph runs the way test_fontgroup dumps
// them (face name and glyph indexes of each run, in text order), so that
// one can see which faces were chosen and how the text was shaped. With
// --png the text is also drawn, black on white, into a PNG file; with
// --positions each glyph's drawn position follows its run's line.
//
// Exit status: 0 on success, 1 when the text cannot be laid out or the PNG
// cannot be written, 2 on a usage or start-up error.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>

#include "FontTestStoreDump.h"
#include "gfxContext.h"
#include "gfxFontGroup.h"
#include "gfxFontTestStore.h"
#include "gfxImageSurface.h"
#include "gfxPlatform.h"
#include "gfxTextRun.h"
#include "nsReadableUtils.h"
#include "tool_cli.h"

namespace {

const char kUsage[] =
    "usage: textrun-view [--families LIST] [--bold] [--rtl] [--size PIXELS]\n"
    "                    [--positions] [--png FILE] TEXT\n"
    "Lays out TEXT (UTF-8) with the comma-separated family LIST (default\n"
    "sans-serif) and prints one line per glyph run: its number, the face's\n"
    "PostScript name and the glyph indexes in text order. --bold asks for\n"
    "weight 700, --rtl for a right-to-left paragraph, --size for the font\n"
    "size in pixels (default 16). --positions adds each glyph's drawn\n"
    "position; --png draws the text into FILE. A TEXT that begins with \"-\"\n"
    "goes after \"--\". -h, --help: this text; --version: the version.\n";

constexpr char kTool[] = "textrun-view";

const PRUint32 kAppUnitsPerPixel = 60;
const int kMargin = 8;
// cairo's largest image side.
const int kMaxSide = 32767;

struct Options {
  const char* families = "sans-serif";
  bool bold = false;
  bool rtl = false;
  double size = 16.0;
  bool positions = false;
  const char* png = nullptr;
  const char* text = nullptr;
};

enum class Parsed { kRun, kHelp, kVersion, kUsageError, kUnknownOption };

// What the command line asks for; *aBad is the unknown option.
Parsed ParseOptions(int argc, char** argv, Options* aOptions, const char** aBad) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (toolcli::IsHelp(arg)) {
      return Parsed::kHelp;
    } else if (toolcli::IsVersion(arg)) {
      return Parsed::kVersion;
    } else if (!strcmp(arg, "--families") && hasValue) {
      aOptions->families = argv[++i];
    } else if (!strcmp(arg, "--bold")) {
      aOptions->bold = true;
    } else if (!strcmp(arg, "--rtl")) {
      aOptions->rtl = true;
    } else if (!strcmp(arg, "--positions")) {
      aOptions->positions = true;
    } else if (!strcmp(arg, "--size") && hasValue) {
      char* end = nullptr;
      aOptions->size = strtod(argv[++i], &end);
      if (*end || !(aOptions->size > 0.0 && aOptions->size <= 1000.0)) return Parsed::kUsageError;
    } else if (!strcmp(arg, "--png") && hasValue) {
      aOptions->png = argv[++i];
    } else if (!strcmp(arg, "--") && i + 2 == argc && !aOptions->text) {
      aOptions->text = argv[++i];
    } else if (!strcmp(arg, "--families") || !strcmp(arg, "--size") || !strcmp(arg, "--png") ||
               !strcmp(arg, "--")) {
      return Parsed::kUsageError;  // without its value, or "--" not before the last word
    } else if (arg[0] == '-' && arg[1] != '\0') {
      *aBad = arg;
      return Parsed::kUnknownOption;
    } else if (!aOptions->text) {
      aOptions->text = arg;
    } else {
      return Parsed::kUsageError;
    }
  }
  return aOptions->text != nullptr ? Parsed::kRun : Parsed::kUsageError;
}

// The dump lines, then, with aPositions, one line per run with the drawn
// position (device pixels) of each of its glyphs.
void PrintStore(gfxFontTestStore* aStore, bool aPositions) {
  DumpStore(aStore);
  if (!aPositions) return;
  for (size_t i = 0; i < aStore->items.size(); ++i) {
    const gfxFontTestItem& item = aStore->items[i];
    printf("Positions[% 2d]:", int(i));
    for (PRInt32 g = 0; g < item.glyphCount; ++g) {
      printf(" %.2f,%.2f", item.glyphs[g].x, item.glyphs[g].y);
    }
    printf("\n");
  }
}

// Draws the run on a white surface just large enough for it and records
// its glyph runs into aStore; the surface is written to aPath when given.
bool DrawRun(gfxTextRun* aRun, double aSize, gfxFontTestStore* aStore, const char* aPath) {
  double advance = aRun->GetAdvanceWidth(0, aRun->GetLength(), nullptr) / kAppUnitsPerPixel;
  double fullWidth = std::ceil(advance) + 2 * kMargin;
  int width = fullWidth > kMaxSide ? kMaxSide : int(fullWidth);
  int height = int(std::ceil(aSize * 2)) + 2 * kMargin;
  if (aPath && width < fullWidth) {
    fprintf(stderr, "textrun-view: the text is %.0f pixels wide; the PNG shows the first %d\n",
            fullWidth, kMaxSide);
  }
  gfxImageSurface* surface =
      new gfxImageSurface(gfxIntSize(width, height), gfxASurface::ImageFormatARGB32);
  surface->AddRef();
  gfxContext* context = new gfxContext(surface);
  context->AddRef();
  bool ok = surface->IsValid() && context->IsValid();
  if (!ok) {
    fprintf(stderr, "textrun-view: cannot make a drawing surface of %d x %d pixels\n", width, height);
  } else {
    context->SetColor(gfxRGBA(1, 1, 1));
    context->Paint();
    context->SetColor(gfxRGBA(0, 0, 0));
    gfxFontTestStore::sCurrentStore = aStore;
    aRun->Draw(context, gfxPoint(kMargin, kMargin + aSize * 1.4), 0, aRun->GetLength(), nullptr,
               nullptr, nullptr);
    gfxFontTestStore::sCurrentStore = nullptr;
    errno = 0;
    if (aPath && !surface->WriteToPNG(aPath)) {
      // The PNG writer opens and writes the file with the C library, which
      // leaves the reason in errno.
      fprintf(stderr, "textrun-view: cannot write %s: %s\n", aPath,
              errno != 0 ? strerror(errno) : "the PNG encoder failed");
      ok = false;
    }
  }
  context->Release();
  surface->Release();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const char* bad = nullptr;
  switch (ParseOptions(argc, argv, &options, &bad)) {
    case Parsed::kHelp:
      return toolcli::PrintHelp(kUsage);
    case Parsed::kVersion:
      return toolcli::PrintVersion(kTool);
    case Parsed::kUnknownOption:
      return toolcli::UnknownOption(kTool, bad, kUsage);
    case Parsed::kUsageError:
      return toolcli::UsageError(kUsage);
    case Parsed::kRun:
      break;
  }
  if (gfxPlatform::Init() < 0) {
    fputs("textrun-view: the graphics platform cannot start (fonts?)\n", stderr);
    return 2;
  }

  gfxFontStyle style(FONT_STYLE_NORMAL, options.bold ? 700 : 400, options.size, "x-western", 0.0,
                     0, 0, 0);
  NS_ConvertUTF8toUTF16 families(options.families);
  NS_ConvertUTF8toUTF16 text(options.text);
  gfxFontGroup* group = gfxPlatform::GetPlatform()->NewFontGroup(
      std::u16string_view(families.get(), families.Length()), &style, nullptr);
  int status = 1;
  if (group) {
    group->AddRef();
    gfxTextRunFactory::Parameters params{nullptr, nullptr, nullptr, nullptr, 0, kAppUnitsPerPixel};
    PRUint32 flags = gfxTextRunFactory::TEXT_IS_PERSISTENT | gfxTextRunFactory::TEXT_IS_16BIT |
                     (options.rtl ? PRUint32(gfxTextRunFactory::TEXT_IS_RTL) : 0);
    gfxTextRun* run = group->NewTextRun(text.get(), text.Length(), &params, flags);
    gfxFontTestStore store;
    if (run && DrawRun(run, options.size, &store, options.png)) {
      PrintStore(&store, options.positions);
      status = 0;
    } else if (!run) {
      fputs("textrun-view: the text cannot be laid out\n", stderr);
    }
    delete run;
    group->Release();
  } else {
    fputs("textrun-view: no font group for the family list\n", stderr);
  }
  gfxPlatform::Shutdown();
  return status;
}
