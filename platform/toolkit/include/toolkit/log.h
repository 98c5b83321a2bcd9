#ifndef toolkit_log_h__
#define toolkit_log_h__

// The toolkit's logging call: one printf-style line on standard error (a
// line feed is added).
void ToolkitLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // toolkit_log_h__
