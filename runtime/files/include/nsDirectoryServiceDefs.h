#ifndef nsDirectoryServiceDefs_h__
#define nsDirectoryServiceDefs_h__

// The directory service ("@orvex/file/directory_service;1", nsIProperties)
// and its keys. Get answers each key with a fresh nsILocalFile (callers
// may change it); a value given with Set answers first, then the
// provider handed to NS_InitORVEX2, then the built-in answers below.

#define NS_DIRECTORY_SERVICE_CONTRACTID "@orvex/file/directory_service;1"
#define NS_DIRECTORY_SERVICE_CID \
  { 0x30b27c65, 0x1fa9, 0x43e2, { 0xa4, 0xff, 0x29, 0xc6, 0x94, 0x1a, 0x78, 0xa4 } }

// The directory of the running executable, or the application directory
// given to NS_InitORVEX2.
#define NS_ORVEX_CURRENT_PROCESS_DIR "XCurProcD"
// The temporary directory: $TMPDIR when it is an absolute path, else /tmp.
#define NS_OS_TEMP_DIR "TmpD"
// The user's home directory ($HOME).
#define NS_OS_HOME_DIR "Home"
// The current working directory.
#define NS_OS_CURRENT_WORKING_DIR "CurWorkD"

#endif  // nsDirectoryServiceDefs_h__
