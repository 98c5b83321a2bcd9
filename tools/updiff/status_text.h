#ifndef TOOLS_UPDIFF_STATUS_TEXT_H
#define TOOLS_UPDIFF_STATUS_TEXT_H

// Words for the updater status codes (status.h), for the tools' messages.
const char* UpdaterStatusText(int status);

#endif  // TOOLS_UPDIFF_STATUS_TEXT_H
