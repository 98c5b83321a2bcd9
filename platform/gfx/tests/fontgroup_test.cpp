// Font groups: family lists resolved through the pinned fontconfig
// configuration, generic names, skipped names, styles, and the face chosen
// for characters and clusters that the list does not cover.
//
// Face names are FreeType's PostScript names of Debian's fonts-dejavu
// 2.37 and fonts-lohit-deva 2.95.4 / fonts-lohit-mlym 2.92.2 (checked with
// `fc-query -f '%{postscriptname}'`); glyph indexes were checked with
// `hb-shape --no-glyph-names` of libharfbuzz-bin 6.0.0.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx_test_support.h"
#include "testsupport/files.h"
#include "testsupport/scratch_dir.h"

using gfxtest::Canvas;
using gfxtest::Group;
using gfxtest::Recorded;
using gfxtest::Style;
using Names = std::vector<std::string>;

struct ListCase {
  const char* families;
  Names faces;
};

class FamilyList : public ::testing::TestWithParam<ListCase> {};

TEST_P(FamilyList, ResolvesToFaces) {
  Group group(GetParam().families);
  ASSERT_NE(group.group, nullptr);
  EXPECT_EQ(group.FontNames(), GetParam().faces) << "families: \"" << GetParam().families << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Names, FamilyList,
    ::testing::Values(
        ListCase{"sans-serif", {"DejaVuSans"}}, ListCase{"serif", {"DejaVuSerif"}},
        ListCase{"monospace", {"DejaVuSansMono"}}, ListCase{"cursive", {"DejaVuSerif"}},
        ListCase{"fantasy", {"DejaVuSans"}}, ListCase{"SANS-SERIF", {"DejaVuSans"}},
        // Names that match no installed family are skipped.
        ListCase{"No Such Family, serif", {"DejaVuSerif"}},
        ListCase{"verdana,sans-serif", {"DejaVuSans"}},
        // Nothing resolves, or nothing is named: sans-serif.
        ListCase{"Geneva, MS Sans Serif, Helvetica", {"DejaVuSans"}}, ListCase{"", {"DejaVuSans"}},
        ListCase{" , ,,", {"DejaVuSans"}}, ListCase{"'unterminated", {"DejaVuSans"}},
        // Trimmed, quoted, any letter case; one face only once.
        ListCase{"  'DejaVu Serif' ,\t\"DejaVu Sans Mono\"  ", {"DejaVuSerif", "DejaVuSansMono"}},
        ListCase{"DEJAVU sans", {"DejaVuSans"}}, ListCase{"serif, DejaVu Serif", {"DejaVuSerif"}},
        ListCase{"Lohit Devanagari, sans-serif", {"Lohit-Devanagari", "DejaVuSans"}},
        ListCase{"Lohit Malayalam", {"Lohit-Malayalam"}}));

struct StyleCase {
  const char* families;
  PRUint16 weight;
  PRUint8 style;
  const char* face;
};

class FamilyStyle : public ::testing::TestWithParam<StyleCase> {};

TEST_P(FamilyStyle, PicksTheStyledFace) {
  Group group(GetParam().families, Style(GetParam().weight, GetParam().style));
  EXPECT_EQ(group.FontNames(), Names{GetParam().face});
}

INSTANTIATE_TEST_SUITE_P(
    Styles, FamilyStyle,
    ::testing::Values(StyleCase{"sans-serif", 700, FONT_STYLE_NORMAL, "DejaVuSans-Bold"},
                      StyleCase{"serif", 700, FONT_STYLE_NORMAL, "DejaVuSerif-Bold"},
                      StyleCase{"sans-serif", 900, FONT_STYLE_NORMAL, "DejaVuSans-Bold"},
                      StyleCase{"sans-serif", 500, FONT_STYLE_NORMAL, "DejaVuSans"},
                      StyleCase{"monospace", 400, FONT_STYLE_ITALIC, "DejaVuSansMono-Oblique"},
                      StyleCase{"serif", 700, FONT_STYLE_ITALIC, "DejaVuSerif-BoldItalic"},
                      StyleCase{"sans-serif", 100, FONT_STYLE_NORMAL, "DejaVuSans-ExtraLight"},
                      // Out-of-range weights are brought into range.
                      StyleCase{"sans-serif", 0, FONT_STYLE_NORMAL, "DejaVuSans-ExtraLight"},
                      StyleCase{"sans-serif", 60000, FONT_STYLE_NORMAL, "DejaVuSans-Bold"}));

TEST(FontGroup, BoldWithoutABoldFaceIsSynthesized) {
  Group bold("Lohit Malayalam", Style(700));
  ASSERT_EQ(bold.FontNames(), Names{"Lohit-Malayalam"});
  EXPECT_TRUE(bold->GetFontAt(0)->IsSyntheticBold());
  Group normal("Lohit Malayalam");
  EXPECT_FALSE(normal->GetFontAt(0)->IsSyntheticBold());
  Group realBold("sans-serif", Style(700));
  EXPECT_FALSE(realBold->GetFontAt(0)->IsSyntheticBold());
}

TEST(FontGroup, SizeAndSerial) {
  Group small("serif", Style(400, 0, 9.0));
  Group large("serif", Style(400, 0, 30.0));
  EXPECT_EQ(small->GetFontAt(0)->GetSize(), 9.0);
  EXPECT_EQ(large->GetFontAt(0)->GetSize(), 30.0);
  EXPECT_NE(small->GetFontAt(0), large->GetFontAt(0));
  EXPECT_LT(small->GetSerial(), large->GetSerial());
  EXPECT_EQ(large->GetFamilies(), u"serif");
}

// The face cache is bounded: faces nobody holds go, faces in use stay.
TEST(FontGroup, ManySizesKeepFacesInUse) {
  Group kept("serif", Style(400, 0, 9.5));
  gfxFont* font = kept->GetFontAt(0);
  for (int i = 0; i < 600; ++i) Group passing("serif", Style(400, 0, 10.0 + i * 0.25));
  EXPECT_EQ(font->GetName(), "DejaVuSerif");
  EXPECT_EQ(font->GetSize(), 9.5);
  gfxTextRun* run = kept->NewTextRun(u"still here", 10, nullptr, 1);
  EXPECT_GT(run->GetAdvanceWidth(0, 10, nullptr), 0.0);
  delete run;
  Group again("serif", Style(400, 0, 9.5));
  EXPECT_EQ(again->GetFontAt(0), font);
}

TEST(FontGroup, NullStyleGivesNoGroup) {
  EXPECT_EQ(gfxPlatform::GetPlatform()->NewFontGroup(u"serif", nullptr, nullptr), nullptr);
}

// Characters and clusters that the list does not cover: the fallback face
// of fontconfig, with clusters kept whole.
struct FallbackCase {
  const char* families;
  std::u16string text;
  std::vector<Recorded> runs;
};

class Fallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(Fallback, ChoosesFacesPerCluster) {
  EXPECT_EQ(gfxtest::LayOut(GetParam().families, GetParam().text), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Fallback,
    ::testing::Values(
        // Devanagari between Latin letters in a serif list.
        FallbackCase{"DejaVu Serif", u"a\u091Ab",
                     {{"DejaVuSerif", {68}}, {"Lohit-Devanagari", {331}}, {"DejaVuSerif", {69}}}},
        // The chillu with ZWJ is one cluster: one face, although DejaVu
        // Sans has a glyph for ZWJ.
        FallbackCase{"Kartika", u"\u0D33\u0D4D\u200D", {{"Lohit-Malayalam", {112}}}},
        FallbackCase{"sans-serif", u"\u0D33\u0D4D\u200D", {{"Lohit-Malayalam", {112}}}},
        // A Latin letter with a Devanagari nukta: the cluster goes whole to
        // the face that covers both.
        FallbackCase{"DejaVu Sans", u"a\u093C", {{"Lohit-Devanagari", {68, 365}}}},
        // A covered combining mark stays (composed) in the list's face.
        FallbackCase{"DejaVu Sans", u"e\u0301", {{"DejaVuSans", {171}}}},
        // No pinned face covers a Han character: the first face's .notdef,
        // whatever other fonts the machine has.
        FallbackCase{"DejaVu Serif, monospace", u"a\u4E2Db", {{"DejaVuSerif", {68, 0, 69}}}}));

TEST(FontGroup, FacesComeOnlyFromThePinnedPackages) {
  EXPECT_STREQ(gfxPlatform::GetPlatform()->GetFontConfigurationName(), "(built in)");
  Group group("serif, monospace, sans-serif");
  std::u16string text = u"Aa\u0627\u0915\u0D15\u03A9\u0416\u4E2D\u2011";
  gfxTextRun* run = group->NewTextRun(text.data(), PRUint32(text.size()), nullptr, 1);
  ASSERT_NE(run, nullptr);
  ASSERT_FALSE(run->GetGlyphRuns().empty());
  for (const gfxTextRun::GlyphRun& glyphRun : run->GetGlyphRuns()) {
    const std::string& path = glyphRun.mFont->GetFilePath();
    EXPECT_TRUE(path.rfind("/usr/share/fonts/truetype/dejavu/", 0) == 0 ||
                path.rfind("/usr/share/fonts/truetype/lohit-devanagari/", 0) == 0 ||
                path.rfind("/usr/share/fonts/truetype/lohit-malayalam/", 0) == 0)
        << path;
  }
  delete run;
}

// Set-up with another configuration: the platform is shut down and made
// again within this test.
class FontConfiguration : public ::testing::Test {
 protected:
  void SetUp() override { gfxPlatform::Shutdown(); }
  void TearDown() override {
    unsetenv("GFX_FONTCONFIG_FILE");
    gfxPlatform::Shutdown();
    EXPECT_GE(gfxPlatform::Init(), 0);
  }
  // A fontconfig file listing one font folder, with its cache beside it.
  std::string WriteConfig(const std::string& aFontDir) {
    return mDir.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + aFontDir +
                                        "</dir>\n  <cachedir>" + mDir.path() +
                                        "</cachedir>\n</fontconfig>\n");
  }
  testsupport::ScratchDir mDir;
};

TEST_F(FontConfiguration, MissingFileFailsInit) {
  setenv("GFX_FONTCONFIG_FILE", (mDir / "no-such.conf").c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_LT(gfxPlatform::Init(), 0);
  // The status is the whole report: programs print nothing at start-up.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(gfxPlatform::GetPlatform(), nullptr);
}

TEST_F(FontConfiguration, NoFontsFailsInit) {
  ASSERT_TRUE(testsupport::MakeDirs(mDir / "empty"));
  setenv("GFX_FONTCONFIG_FILE", WriteConfig(mDir / "empty").c_str(), 1);
  EXPECT_LT(gfxPlatform::Init(), 0);
}

TEST_F(FontConfiguration, ChosenFileIsHonoured) {
  std::string config = WriteConfig("/usr/share/fonts/truetype/dejavu");
  setenv("GFX_FONTCONFIG_FILE", config.c_str(), 1);
  ASSERT_GE(gfxPlatform::Init(), 0);
  EXPECT_EQ(gfxPlatform::GetPlatform()->GetFontConfigurationName(), config);
  // Without Lohit there is no Devanagari: the first face's .notdef.
  Group group("DejaVu Serif");
  std::u16string text = u"\u091A";
  gfxTextRun* run = group->NewTextRun(text.data(), 1, nullptr, 1);
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run->GetGlyphRuns().size(), 1u);
  EXPECT_EQ(run->GetGlyphRuns()[0].mFont->GetName(), "DejaVuSerif");
  EXPECT_EQ(run->GetGlyphs()[0].mGlyphID, 0u);
  delete run;
}

TEST_F(FontConfiguration, SystemConfigurationOnRequest) {
  setenv("GFX_FONTCONFIG_FILE", "system", 1);
  ASSERT_GE(gfxPlatform::Init(), 0);
  EXPECT_STREQ(gfxPlatform::GetPlatform()->GetFontConfigurationName(), "");
  Group group("sans-serif");
  EXPECT_EQ(group->FontListLength(), 1u);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new gfxtest::PlatformEnvironment());
  return RUN_ALL_TESTS();
}
