/*
 * Maps status codes to fixed words; a number outside the enum, such as 2, gives "unknown status".
 */
#include "status.h"

const char* UpdaterStatusText(int status) {
  switch (status) {
    case kStatusOk: return "success";
    case kStatusNoMemory: return "out of memory";
    case kStatusChecksum: return "checksum mismatch";
    case kStatusSyntax: return "syntax error";
    case kStatusRead: return "read error";
    case kStatusWrite: return "write error";
    case kStatusBadData: return "malformed or inconsistent data";
    default: return "unknown status";
  }
}
