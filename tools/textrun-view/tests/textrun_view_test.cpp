// textrun-view end to end: the printed runs name the faces the text needs,
// and the PNG really shows those faces' glyphs: it is compared with the
// same glyphs drawn at the same positions straight from the named face's
// font file (FreeType through cairo, found by its PostScript name with
// fontconfig), and with the glyphs drawn from another face, which must
// differ far more.

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace {

const double kSize = 32.0;

struct GlyphRun {
  std::string face;
  std::vector<unsigned> glyphs;
  std::vector<cairo_glyph_t> placed;
};

struct ViewResult {
  int status = -1;
  std::string output;
  std::vector<GlyphRun> runs;
};

ViewResult RunView(const std::vector<std::string>& aArgs) {
  std::vector<std::string> argv{TEXTRUN_VIEW_PATH};
  argv.insert(argv.end(), aArgs.begin(), aArgs.end());
  testsupport::RunResult ran = testsupport::RunProgram(argv);
  ViewResult result;
  result.status = ran.exit_status;
  result.output = ran.out;

  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Run[", 0) == 0) {
      GlyphRun run;
      size_t open = line.find('\'');
      size_t close = line.find('\'', open + 1);
      run.face = line.substr(open + 1, close - open - 1);
      std::istringstream glyphs(line.substr(close + 1));
      unsigned g;
      while (glyphs >> g) run.glyphs.push_back(g);
      result.runs.push_back(run);
    } else if (line.rfind("Positions[", 0) == 0 && !result.runs.empty()) {
      GlyphRun& run = result.runs[std::stoul(line.substr(10))];
      std::istringstream positions(line.substr(line.find(':') + 1));
      std::string xy;
      for (size_t i = 0; positions >> xy && i < run.glyphs.size(); ++i) {
        double x = std::stod(xy), y = std::stod(xy.substr(xy.find(',') + 1));
        run.placed.push_back(cairo_glyph_t{run.glyphs[i], x, y});
      }
    }
  }
  return result;
}

// The file of the face with this PostScript name, from fontconfig.
std::string FontFileOf(const std::string& aPostScriptName) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME,
                     reinterpret_cast<const FcChar8*>(aPostScriptName.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::string file;
  FcChar8* path = nullptr;
  if (fonts && fonts->nfont > 0 &&
      FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &path) == FcResultMatch) {
    file = reinterpret_cast<const char*>(path);
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return file;
}

// A cairo font face of the file's first face. cairo keeps font faces in
// caches beyond their last reference, so the FreeType face goes only with
// the cairo face (user data), and the FreeType library lives as long as
// the process.
cairo_font_face_t* FontFaceOf(const std::string& aFile) {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  static const cairo_user_data_key_t kFaceKey{};
  FT_Face face;
  if (!library || FT_New_Face(library, aFile.c_str(), 0, &face) != 0) return nullptr;
  cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_font_face_set_user_data(fontFace, &kFaceKey, face,
                                [](void* aFace) { FT_Done_Face(static_cast<FT_Face>(aFace)); });
  return fontFace;
}

// The glyphs of aRuns drawn black on white from the given font files.
cairo_surface_t* DrawReference(int aWidth, int aHeight, const std::vector<GlyphRun>& aRuns,
                               const std::vector<std::string>& aFiles) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, aWidth, aHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (size_t i = 0; i < aRuns.size(); ++i) {
    cairo_font_face_t* fontFace = FontFaceOf(aFiles[i]);
    if (!fontFace) continue;
    cairo_set_font_face(cr, fontFace);
    cairo_set_font_size(cr, kSize);
    cairo_show_glyphs(cr, aRuns[i].placed.data(), int(aRuns[i].placed.size()));
    cairo_set_font_face(cr, nullptr);
    cairo_font_face_destroy(fontFace);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

// Mean difference of the green channel, 0 to 255.
double MeanDifference(cairo_surface_t* aA, cairo_surface_t* aB) {
  cairo_surface_flush(aA);
  cairo_surface_flush(aB);
  int width = cairo_image_surface_get_width(aA), height = cairo_image_surface_get_height(aA);
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* a = cairo_image_surface_get_data(aA) + y * cairo_image_surface_get_stride(aA);
    const unsigned char* b = cairo_image_surface_get_data(aB) + y * cairo_image_surface_get_stride(aB);
    for (int x = 0; x < width; ++x) sum += std::abs(int(a[4 * x + 1]) - int(b[4 * x + 1]));
  }
  return sum / (double(width) * height);
}

// Pixels noticeably darker than the white ground.
int InkedPixels(cairo_surface_t* aSurface) {
  int count = 0;
  int width = cairo_image_surface_get_width(aSurface);
  for (int y = 0; y < cairo_image_surface_get_height(aSurface); ++y) {
    const unsigned char* row =
        cairo_image_surface_get_data(aSurface) + y * cairo_image_surface_get_stride(aSurface);
    for (int x = 0; x < width; ++x) count += row[4 * x + 1] < 128;
  }
  return count;
}

class TextRunViewTest : public ::testing::Test {
 protected:
  // fontconfig's default configuration, loaded by FontFileOf, goes here.
  static void TearDownTestSuite() { FcFini(); }

  // Lays out aText, checks the faces its runs name, and compares the PNG
  // with the glyphs drawn from those faces and from aWrongFace.
  void CheckDrawnWithNamedFaces(const std::string& aText, const std::vector<std::string>& aFaces,
                                const std::string& aWrongFace) {
    ViewResult view = RunView({"--size", "32", "--positions", "--png", png, aText});
    ASSERT_EQ(view.status, 0) << view.output;
    ASSERT_EQ(view.runs.size(), aFaces.size()) << view.output;
    std::vector<std::string> files, wrong;
    for (size_t i = 0; i < aFaces.size(); ++i) {
      EXPECT_EQ(view.runs[i].face, aFaces[i]);
      ASSERT_EQ(view.runs[i].placed.size(), view.runs[i].glyphs.size()) << view.output;
      files.push_back(FontFileOf(view.runs[i].face));
      ASSERT_FALSE(files.back().empty()) << view.runs[i].face;
      wrong.push_back(FontFileOf(aWrongFace));
    }
    cairo_surface_t* drawn = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(drawn), CAIRO_STATUS_SUCCESS);
    EXPECT_GT(InkedPixels(drawn), 50);
    int width = cairo_image_surface_get_width(drawn), height = cairo_image_surface_get_height(drawn);
    cairo_surface_t* right = DrawReference(width, height, view.runs, files);
    cairo_surface_t* other = DrawReference(width, height, view.runs, wrong);
    double rightDiff = MeanDifference(drawn, right);
    double otherDiff = MeanDifference(drawn, other);
    RecordProperty("named_face_difference", std::to_string(rightDiff));
    RecordProperty("other_face_difference", std::to_string(otherDiff));
    EXPECT_LT(rightDiff * 5, otherDiff) << "named face " << rightDiff << " (" << files[0] << "), other "
                                        << otherDiff << " (" << wrong[0] << ")";
    cairo_surface_destroy(other);
    cairo_surface_destroy(right);
    cairo_surface_destroy(drawn);
  }

  testsupport::ScratchDir scratch;
  std::string png = scratch / "out.png";
};

TEST_F(TextRunViewTest, ArabicIsDrawnWithTheFaceItsRunNames) {
  CheckDrawnWithNamedFaces("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                           {"DejaVuSans"}, "Lohit-Devanagari");
}

TEST_F(TextRunViewTest, DevanagariIsDrawnWithTheFaceItsRunNames) {
  // The space between the words is DejaVu Sans', the first face that has it.
  CheckDrawnWithNamedFaces("\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E",
                           {"Lohit-Devanagari", "DejaVuSans", "Lohit-Devanagari"}, "DejaVuSans");
}

TEST_F(TextRunViewTest, PrintsTheRunsAsTheFontGroupTestDumpsThem) {
  ViewResult latin = RunView({"ABCD"});
  EXPECT_EQ(latin.status, 0);
  EXPECT_EQ(latin.output, "Run[ 0]: 'DejaVuSans' 36 37 38 39 \n");
  ViewResult bold = RunView({"--bold", "--families", "NoSuchFamily, sans-serif", "ABCD"});
  EXPECT_EQ(bold.output, "Run[ 0]: 'DejaVuSans-Bold' 36 37 38 39 \n");
  ViewResult rtl = RunView({"--rtl", " ab"});
  EXPECT_EQ(rtl.output, "Run[ 0]: 'DejaVuSans' 3 68 69 \n");
}

TEST_F(TextRunViewTest, TextWiderThanAnImageIsDumpedWholeAndDrawnCut) {
  ViewResult view = RunView({"--png", png, std::string(3000, 'W')});
  ASSERT_EQ(view.status, 0);
  ASSERT_EQ(view.runs.size(), 1u);
  EXPECT_EQ(view.runs[0].glyphs.size(), 3000u);
  cairo_surface_t* drawn = cairo_image_surface_create_from_png(png.c_str());
  EXPECT_EQ(cairo_image_surface_get_width(drawn), 32767);
  cairo_surface_destroy(drawn);
}

TEST_F(TextRunViewTest, APngThatCannotBeWrittenExitsWithOne) {
  EXPECT_EQ(RunView({"--png", scratch / "no/such/dir/out.png", "ABCD"}).status, 1);
}

TEST_F(TextRunViewTest, UsageErrorsExitWithTwo) {
  EXPECT_EQ(RunView({}).status, 2);
  EXPECT_EQ(RunView({"--size", "big", "x"}).status, 2);
  EXPECT_EQ(RunView({"--no-such-option", "x"}).status, 2);
  EXPECT_EQ(RunView({"one", "two"}).status, 2);
}

}  // namespace
