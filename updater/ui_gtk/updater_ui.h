#ifndef updater_ui_gtk_updater_ui_h__
#define updater_ui_gtk_updater_ui_h__

// The progress window's controller. It takes the window and its two outlets
// from the loaded interface file "MainMenu", shows the labels of sLabels and
// follows sProgressVal and sQuit with a 0.2 s tick on the main loop.
//
// Thread safety: every method runs on the main thread, which also runs the
// toolkit's main loop; the shared progress state is read through atomics.
// Not copyable or movable: the toolkit's callbacks hold its address.

#include <gtk/gtk.h>

#include <memory>

inline constexpr guint kProgressTickMilliseconds = 200;

// Object ids in the interface file.
inline constexpr const char* kWindowObjectId = "window";
inline constexpr const char* kProgressBarObjectId = "progressBar";
inline constexpr const char* kProgressTextFieldObjectId = "progressTextField";

class UpdaterUI {
 public:
  // The controller of the interface in `builder`, or null when the window or
  // either outlet is missing, has the wrong kind or is not inside the window.
  // Keeps a reference to the builder.
  static std::unique_ptr<UpdaterUI> FromBuilder(GtkBuilder* builder);

  UpdaterUI(const UpdaterUI&) = delete;
  UpdaterUI& operator=(const UpdaterUI&) = delete;
  // Stops the tick if it still runs and destroys the window.
  ~UpdaterUI();

  // Once, after loading: centres the window, sets its title and text from
  // sLabels (made valid UTF-8), puts the bar at 0, starts the tick, refuses
  // close requests during the update and brings the window to the front.
  void AwakeFromNib();

  // The tick. Shows sProgressVal on the bar; once sQuit is set it also stops
  // the tick, hides the window and quits the main loop. Returns whether the
  // tick goes on. When the window has been destroyed from outside (another
  // client destroyed it on the display) the tick only waits for sQuit.
  bool UpdateProgressUI();

  // Whether the window may be closed and the loop ended now: only once the
  // update thread has finished.
  bool ApplicationShouldTerminate() const;

 private:
  UpdaterUI(GtkBuilder* builder, GtkWindow* window, GtkProgressBar* progress_bar,
            GtkLabel* progress_text_field);

  void ShowProgress(float value);
  // Removes the tick if it is scheduled.
  void StopTick();
  // Hides the window and ends the main loop, once.
  void Stop();

  static gboolean OnTick(gpointer self);
  static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void OnDestroy(GtkWidget* widget, gpointer self);

  GtkBuilder* mBuilder;
  GtkWindow* mWindow;
  GtkProgressBar* mProgressBar;
  GtkLabel* mProgressTextField;
  guint mTimer = 0;
  bool mStopped = false;
  // The widgets stay allocated while the builder lives, but a destroyed
  // window must not be touched any more.
  bool mWindowDestroyed = false;
};

#endif  // updater_ui_gtk_updater_ui_h__
