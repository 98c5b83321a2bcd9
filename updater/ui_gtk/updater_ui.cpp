#include "updater_ui.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "label_text.h"
#include "progress/progress_state.h"

std::unique_ptr<UpdaterUI> UpdaterUI::FromBuilder(GtkBuilder* builder) {
  GObject* window = gtk_builder_get_object(builder, kWindowObjectId);
  GObject* bar = gtk_builder_get_object(builder, kProgressBarObjectId);
  GObject* text = gtk_builder_get_object(builder, kProgressTextFieldObjectId);
  if (window == nullptr || !GTK_IS_WINDOW(window) || bar == nullptr || !GTK_IS_PROGRESS_BAR(bar) ||
      text == nullptr || !GTK_IS_LABEL(text)) {
    return nullptr;
  }
  // Both outlets must be parts of the window that is shown.
  if (!gtk_widget_is_ancestor(GTK_WIDGET(bar), GTK_WIDGET(window)) ||
      !gtk_widget_is_ancestor(GTK_WIDGET(text), GTK_WIDGET(window))) {
    return nullptr;
  }
  return std::unique_ptr<UpdaterUI>(
      new UpdaterUI(builder, GTK_WINDOW(window), GTK_PROGRESS_BAR(bar), GTK_LABEL(text)));
}

UpdaterUI::UpdaterUI(GtkBuilder* builder, GtkWindow* window, GtkProgressBar* progress_bar,
                     GtkLabel* progress_text_field)
    : mBuilder(GTK_BUILDER(g_object_ref(builder))),
      mWindow(window),
      mProgressBar(progress_bar),
      mProgressTextField(progress_text_field) {}

UpdaterUI::~UpdaterUI() {
  StopTick();
  g_signal_handlers_disconnect_by_data(mWindow, this);
  // Toplevel windows belong to the toolkit, not to the builder.
  if (!mWindowDestroyed) gtk_widget_destroy(GTK_WIDGET(mWindow));
  g_object_unref(mBuilder);
}

void UpdaterUI::AwakeFromNib() {
  gtk_window_set_position(mWindow, GTK_WIN_POS_CENTER);
  gtk_window_set_title(mWindow, ToValidUtf8(sLabels.title).c_str());
  gtk_label_set_text(mProgressTextField, ToValidUtf8(sLabels.info).c_str());
  ShowProgress(0.0f);
  g_signal_connect(mWindow, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(mWindow, "destroy", G_CALLBACK(OnDestroy), this);
  mTimer = g_timeout_add(kProgressTickMilliseconds, OnTick, this);
  gtk_widget_show(GTK_WIDGET(mWindow));
  gtk_window_present(mWindow);
}

bool UpdaterUI::UpdateProgressUI() {
  bool quit = sQuit.load();
  if (quit) {
    StopTick();
    if (!mWindowDestroyed) gtk_window_present(mWindow);
    Stop();
  }
  if (!mWindowDestroyed) ShowProgress(sProgressVal.load());
  return !quit;
}

bool UpdaterUI::ApplicationShouldTerminate() const { return sQuit.load(); }

void UpdaterUI::ShowProgress(float value) {
  double fraction = std::isnan(value) ? 0.0 : static_cast<double>(value) / 100.0;
  if (fraction < 0.0) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  gtk_progress_bar_set_fraction(mProgressBar, fraction);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%d %%", static_cast<int>(fraction * 100.0));
  gtk_progress_bar_set_text(mProgressBar, percent);
}

void UpdaterUI::StopTick() {
  // Safe from within the tick itself, and from anywhere else.
  if (mTimer == 0) return;
  g_source_remove(mTimer);
  mTimer = 0;
}

void UpdaterUI::Stop() {
  if (mStopped) return;
  mStopped = true;
  if (!mWindowDestroyed) gtk_widget_hide(GTK_WIDGET(mWindow));
  gtk_main_quit();
}

gboolean UpdaterUI::OnTick(gpointer self) {
  return static_cast<UpdaterUI*>(self)->UpdateProgressUI() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean UpdaterUI::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  auto* ui = static_cast<UpdaterUI*>(self);
  if (ui->ApplicationShouldTerminate()) {
    // Granted: end the same way as the tick does after the update.
    ui->StopTick();
    ui->Stop();
  }
  // The window is never destroyed by the toolkit's default handler: the
  // controller owns it until the loop has ended.
  return TRUE;
}

void UpdaterUI::OnDestroy(GtkWidget*, gpointer self) {
  // Only another client destroying the window on the display gets here
  // (the destructor disconnects first). The update goes on regardless.
  static_cast<UpdaterUI*>(self)->mWindowDestroyed = true;
}
