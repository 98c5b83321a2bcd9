// The window controller on a real toolkit, against a private X server.

#include "updater_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "progress/progress_state.h"
#include "xvfb_server.h"

namespace {

// Longest wait for a main loop that should end by itself.
constexpr guint kLoopLimitMilliseconds = 5000;

// Starts the private X server and initialises the toolkit once, before the first test; the tests
// then share that one connection.
class ToolkitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(mServer.Start(&error)) << error;
    // The toolkit reads DISPLAY while it initialises, so the variable must be set before
    // gtk_init_check().
    setenv("DISPLAY", mServer.display().c_str(), 1);
    // Keeps the toolkit from being steered to the Wayland session of whoever runs the tests.
    unsetenv("WAYLAND_DISPLAY");
    gtk_disable_setlocale();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display at " << mServer.display();
  }

 private:
  XvfbServer mServer;
};

// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the pointer.
const ::testing::Environment* const kToolkit =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// Fills the shared labels, cutting text that exceeds the buffers. Call it before AwakeFromNib(),
// which copies the labels into the widgets and does not read them again.
void SetLabels(const char* title, const char* info) {
  std::snprintf(sLabels.title, sizeof sLabels.title, "%s", title);
  std::snprintf(sLabels.info, sizeof sLabels.info, "%s", info);
}

// Runs the main loop until something quits it; false when it had to be
// ended by the safety limit instead.
bool RunLoopUntilQuit() {
  // The timeout writes here through a pointer, so it must not outlive this function.
  bool limit_hit = false;
  guint limit = g_timeout_add(
      kLoopLimitMilliseconds,
      [](gpointer hit) -> gboolean {
        *static_cast<bool*>(hit) = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      &limit_hit);
  gtk_main();
  // A timeout that fired has already removed itself by returning G_SOURCE_REMOVE. One still
  // pending is removed here, or it would later write to a dead local and quit another test's loop.
  if (!limit_hit) g_source_remove(limit);
  return !limit_hit;
}

// Handles what is pending without entering gtk_main(), for tests that expect the window to stay
// and so have no quit to wait for.
void PumpEvents() {
  // A close request travels through the display and back.
  gdk_display_sync(gdk_display_get_default());
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Gives each test a fresh controller built from the real interface file, plus direct pointers to
// the same widgets so that results are read from the toolkit itself.
class UpdaterUITest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These are process-wide globals; a quit flag left set by an earlier test would end the next
    // loop at its first tick.
    sQuit = false;
    sProgressVal = 0.0f;
    SetLabels("Software Update", "Installing the update, please wait.");
    mBuilder = gtk_builder_new();
    GError* error = nullptr;
    ASSERT_TRUE(gtk_builder_add_from_file(mBuilder, UPDATER_INTERFACE_SOURCE, &error))
        << (error ? error->message : "");
    mUI = UpdaterUI::FromBuilder(mBuilder);
    ASSERT_NE(mUI, nullptr);
    // Borrowed pointers: the builder keeps these objects referenced, so the fixture does not
    // release them.
    mWindow = GTK_WINDOW(gtk_builder_get_object(mBuilder, kWindowObjectId));
    mBar = GTK_PROGRESS_BAR(gtk_builder_get_object(mBuilder, kProgressBarObjectId));
    mText = GTK_LABEL(gtk_builder_get_object(mBuilder, kProgressTextFieldObjectId));
  }

  void TearDown() override {
    // Destroys the window and stops the timer. The controller holds its own builder reference, so
    // the one dropped next is the fixture's.
    mUI.reset();
    if (mBuilder != nullptr) g_object_unref(mBuilder);
  }

  GtkBuilder* mBuilder = nullptr;
  std::unique_ptr<UpdaterUI> mUI;
  GtkWindow* mWindow = nullptr;
  GtkProgressBar* mBar = nullptr;
  GtkLabel* mText = nullptr;
};

TEST_F(UpdaterUITest, AwakeFromNibShowsTheLabelsAndAnEmptyBar) {
  // AwakeFromNib() draws a fixed 0 instead of reading this value, and the timer cannot fire
  // because no loop runs here.
  sProgressVal = 30.0f;  // not shown before the first tick
  mUI->AwakeFromNib();
  EXPECT_STREQ(gtk_window_get_title(mWindow), "Software Update");
  EXPECT_STREQ(gtk_label_get_text(mText), "Installing the update, please wait.");
  EXPECT_EQ(gtk_progress_bar_get_fraction(mBar), 0.0);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(mWindow)));
}

TEST_F(UpdaterUITest, LabelsThatAreNotUtf8AreShownWithReplacementCharacters) {
  // C3 A0 is a valid two-byte character and stays. FF and C0 never occur in UTF-8, so each turns
  // into U+FFFD, the bytes EF BF BD.
  SetLabels("Mise \xC3\xA0 jour\xFF", "\xC0 done");
  mUI->AwakeFromNib();
  EXPECT_STREQ(gtk_window_get_title(mWindow), "Mise \xC3\xA0 jour\xEF\xBF\xBD");
  EXPECT_STREQ(gtk_label_get_text(mText), "\xEF\xBF\xBD done");
}

// Calls the tick's work directly, without a loop or timer. 42 becomes 42 / 100 = 0.42, while 150
// and -5 are clamped to 1.0 and 0.0. The result stays true because the quit flag is clear, which
// is what keeps the timer going.
TEST_F(UpdaterUITest, EachTickShowsTheProgressOnAZeroToHundredScale) {
  struct {
    float value;
    double fraction;
  } const kTicks[] = {{1.0f, 0.01}, {42.0f, 0.42}, {100.0f, 1.0}, {150.0f, 1.0}, {-5.0f, 0.0}};
  mUI->AwakeFromNib();
  for (const auto& tick : kTicks) {
    sProgressVal = tick.value;
    EXPECT_TRUE(mUI->UpdateProgressUI()) << tick.value;
    EXPECT_NEAR(gtk_progress_bar_get_fraction(mBar), tick.fraction, 1e-6) << tick.value;
  }
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(mWindow)));
}

TEST_F(UpdaterUITest, TheFirstTickAfterTheQuitFlagHidesTheWindowAndEndsTheLoop) {
  mUI->AwakeFromNib();
  sProgressVal = 100.0f;
  // Set before the loop starts, so the first timer tick already sees it, hides the window and
  // calls gtk_main_quit().
  sQuit = true;
  ASSERT_TRUE(RunLoopUntilQuit()) << "the tick did not end the loop";
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(mWindow)));
  // The tick still draws the last value after hiding the window, so the bar ends at 100 / 100 =
  // 1.0.
  EXPECT_EQ(gtk_progress_bar_get_fraction(mBar), 1.0);
}

// The delete-event handler returns TRUE, which stops the toolkit's default destruction of the
// window; with the quit flag clear it does nothing else.
TEST_F(UpdaterUITest, ACloseRequestIsRefusedWhileTheUpdateRuns) {
  mUI->AwakeFromNib();
  EXPECT_FALSE(mUI->ApplicationShouldTerminate());
  gtk_window_close(mWindow);
  PumpEvents();
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(mWindow)));
}

TEST_F(UpdaterUITest, ACloseRequestIsGrantedOnceTheUpdateHasFinished) {
  mUI->AwakeFromNib();
  sQuit = true;
  EXPECT_TRUE(mUI->ApplicationShouldTerminate());
  gtk_window_close(mWindow);
  // The close request or the next tick may come first. Both go through Stop(), which hides the
  // window and quits the loop just once.
  ASSERT_TRUE(RunLoopUntilQuit()) << "the close request did not end the loop";
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(mWindow)));
}

TEST_F(UpdaterUITest, AWindowDestroyedFromOutsideLeavesTheTickWaitingForTheQuitFlag) {
  mUI->AwakeFromNib();
  // Emits "destroy", as a window lost on the display would, and so sets the controller's
  // mWindowDestroyed flag.
  gtk_widget_destroy(GTK_WIDGET(mWindow));
  sProgressVal = 60.0f;
  // With the window gone the tick skips the bar but keeps returning true, so the timer lives on to
  // notice the quit flag.
  EXPECT_TRUE(mUI->UpdateProgressUI());
  sQuit = true;
  ASSERT_TRUE(RunLoopUntilQuit()) << "the tick did not end the loop";
}

// Covers the ways FromBuilder() refuses an interface: a missing outlet, an outlet or window of the
// wrong type, and a bar or label outside the window. In the last case the bar is inside and the
// label alone is not.
TEST(UpdaterUIInterface, AnInterfaceWithoutTheOutletsIsRejected) {
  static const char* const kInterfaces[] = {
      "<interface><object class='GtkWindow' id='window'/></interface>",
      "<interface><object class='GtkWindow' id='window'/>"
      "<object class='GtkProgressBar' id='progressBar'/></interface>",
      "<interface><object class='GtkWindow' id='window'/>"
      "<object class='GtkLabel' id='progressBar'/>"
      "<object class='GtkLabel' id='progressTextField'/></interface>",
      "<interface><object class='GtkLabel' id='window'/>"
      "<object class='GtkProgressBar' id='progressBar'/>"
      "<object class='GtkLabel' id='progressTextField'/></interface>",
      // Outlets that exist but are not parts of the window.
      "<interface><object class='GtkWindow' id='window'/>"
      "<object class='GtkProgressBar' id='progressBar'/>"
      "<object class='GtkLabel' id='progressTextField'/></interface>",
      "<interface><object class='GtkWindow' id='window'><child>"
      "<object class='GtkProgressBar' id='progressBar'/></child></object>"
      "<object class='GtkLabel' id='progressTextField'/></interface>",
  };
  for (const char* xml : kInterfaces) {
    GtkBuilder* builder = gtk_builder_new_from_string(xml, -1);
    EXPECT_EQ(UpdaterUI::FromBuilder(builder), nullptr) << xml;
    GObject* window = gtk_builder_get_object(builder, "window");
    // No controller was created to destroy the window, and the toolkit keeps its own reference to
    // toplevels, so releasing the builder would not be enough.
    if (window != nullptr && GTK_IS_WIDGET(window)) gtk_widget_destroy(GTK_WIDGET(window));
    g_object_unref(builder);
  }
}

}  // namespace
