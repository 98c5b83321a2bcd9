// The shared progress state, which the updater program defines, for the
// test programs that link the window library alone.

#include "progress_state.h"

const char* sUpdatePath = nullptr;
StringTable sLabels = {};
std::atomic<float> sProgressVal{0.0f};
std::atomic<bool> sQuit{false};
pthread_t sUpdateThread{};
