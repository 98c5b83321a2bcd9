#ifndef TOOLKIT_LOG_H_
#define TOOLKIT_LOG_H_

// The toolkit's logging call: one printf-style line on standard error (a
// line feed is added).
void ToolkitLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // TOOLKIT_LOG_H_
