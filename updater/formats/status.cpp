/*
 * Turns a status code into a fixed English phrase with a single switch; the phrases are string
 * literals, so a caller never frees them and may keep the pointer.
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
    case kStatusUnsigned: return "the archive is not signed";
    case kStatusSignatureMalformed: return "malformed signature record";
    case kStatusSignatureVersion: return "unknown signature record version";
    case kStatusBadSignature: return "the signature does not match";
    case kStatusItemUnlisted: return "an item is not listed in the signature";
    case kStatusItemMissing: return "a signed item is missing";
    case kStatusItemMismatch: return "an item differs from its signed digest";
    case kStatusNotNewer: return "the update is not newer than the installation";
    case kStatusSigningFiles: return "the installation's signing files cannot be read";
    // The numbers 2, 3 and 9 have no constant in status.h and end up here, like any other unknown
    // value, so the result is never null.
    default: return "unknown status";
  }
}
