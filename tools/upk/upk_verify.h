#ifndef tools_upk_upk_verify_h__
#define tools_upk_upk_verify_h__

// upk verify ARCHIVE PUBKEY: checks a signed archive with the public key
// file ("update-signing.pub") and says what is wrong.
//
// Exit status: 0 the signature and every item are good (one line on
// standard output: the version and the number of items); 1 the archive is
// not signed as it should be (one line on standard error naming the fault,
// and the item for item faults); 3 the archive or the key file cannot be
// read, or is not one.
int VerifyArchive(const char* archive, const char* public_key_file);

#endif  // tools_upk_upk_verify_h__
