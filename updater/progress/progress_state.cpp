/*
 * Defines the progress values shared by the update and main threads.
 */
#include "progress/progress_state.h"

const char* sUpdatePath = nullptr;
StringTable sLabels = {};
std::atomic<float> sProgressVal{0.0f};
std::atomic<bool> sQuit{false};
pthread_t sUpdateThread{};
