#ifndef nsError_h__
#define nsError_h__

// Result codes of the component runtime. An nsresult is a 32-bit value:
// 0 is success, a set high bit is failure (the value read as a signed
// 32-bit number is negative). The other bits hold a module number and a
// code within that module.

#include "nscore.h"

typedef PRUint32 nsresult;

#define NS_SUCCEEDED(_rv) (static_cast<PRInt32>(static_cast<nsresult>(_rv)) >= 0)
#define NS_FAILED(_rv) (static_cast<PRInt32>(static_cast<nsresult>(_rv)) < 0)

#define NS_ERROR_SEVERITY_SUCCESS 0
#define NS_ERROR_SEVERITY_ERROR 1
#define NS_ERROR_MODULE_BASE_OFFSET 0x45

#define NS_ERROR_MODULE_NETWORK 6
#define NS_ERROR_MODULE_FILES 13
#define NS_ERROR_MODULE_GENERAL 51

#define NS_ERROR_GENERATE(sev, module, code)                                  \
  static_cast<nsresult>((static_cast<PRUint32>(sev) << 31) |                   \
                        ((static_cast<PRUint32>(module) +                      \
                          NS_ERROR_MODULE_BASE_OFFSET) << 16) |                \
                        static_cast<PRUint32>(code))
#define NS_ERROR_GENERATE_SUCCESS(module, code)                               \
  NS_ERROR_GENERATE(NS_ERROR_SEVERITY_SUCCESS, module, code)
#define NS_ERROR_GENERATE_FAILURE(module, code)                               \
  NS_ERROR_GENERATE(NS_ERROR_SEVERITY_ERROR, module, code)

#define NS_OK static_cast<nsresult>(0)

// Generic failures.
#define NS_ERROR_NOT_IMPLEMENTED static_cast<nsresult>(0x80004001)
#define NS_ERROR_NO_INTERFACE static_cast<nsresult>(0x80004002)
#define NS_NOINTERFACE NS_ERROR_NO_INTERFACE
#define NS_ERROR_NULL_POINTER static_cast<nsresult>(0x80004003)
#define NS_ERROR_ABORT static_cast<nsresult>(0x80004004)
#define NS_ERROR_FAILURE static_cast<nsresult>(0x80004005)
#define NS_ERROR_UNEXPECTED static_cast<nsresult>(0x8000FFFF)
#define NS_ERROR_OUT_OF_MEMORY static_cast<nsresult>(0x8007000E)
#define NS_ERROR_INVALID_ARG static_cast<nsresult>(0x80070057)
#define NS_ERROR_ILLEGAL_VALUE NS_ERROR_INVALID_ARG
#define NS_ERROR_NO_AGGREGATION static_cast<nsresult>(0x80040110)
#define NS_ERROR_NOT_AVAILABLE static_cast<nsresult>(0x80040111)
#define NS_ERROR_FACTORY_NOT_REGISTERED static_cast<nsresult>(0x80040154)
#define NS_ERROR_FACTORY_EXISTS static_cast<nsresult>(0xC1F30100)

// Runtime state: used before the start / after the stop, or started twice.
#define NS_ERROR_BASE static_cast<nsresult>(0xC1F30000)
#define NS_ERROR_NOT_INITIALIZED static_cast<nsresult>(0xC1F30001)
#define NS_ERROR_ALREADY_INITIALIZED static_cast<nsresult>(0xC1F30002)

// Local files.
#define NS_ERROR_FILE_UNRECOGNIZED_PATH NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_FILES, 1)
#define NS_ERROR_FILE_UNRESOLVABLE_SYMLINK NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_FILES, 2)
#define NS_ERROR_FILE_ALREADY_EXISTS NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_FILES, 8)
#define NS_ERROR_FILE_INVALID_PATH NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_FILES, 9)
#define NS_ERROR_FILE_NOT_DIRECTORY NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_FILES, 13)
#define NS_ERROR_FILE_IS_DIRECTORY NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_FILES, 15)
#define NS_ERROR_FILE_NOT_FOUND NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_FILES, 18)
#define NS_ERROR_FILE_ACCESS_DENIED NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_FILES, 21)
#define NS_ERROR_FILE_DIR_NOT_EMPTY NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_FILES, 27)
#define NS_ERROR_FILE_NAME_TOO_LONG NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_FILES, 30)

// Network: a URI that cannot be parsed, e.g. one without a host.
#define NS_ERROR_MALFORMED_URI NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 10)

// Maps an errno value to a result code (local files, sockets).
nsresult NS_ErrorFromErrno(int errnoValue);

#endif  // nsError_h__
