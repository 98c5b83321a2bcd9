#ifndef mailsubject_nsMsgStripRE_h__
#define mailsubject_nsMsgStripRE_h__

// Reply-prefix stripping for mail subjects: "Re: Re[2]: Hello" and "Hello"
// name the same thread.
//
// A prefix is a token of the list "Re,RE,re,rE" (extended by the
// comma-separated preference "mailnews.localizedRe"), matched byte for
// byte and followed at once by ':' or by a bracketed count and ':'
// ("Re[2]:", "Re(3):", "Re[):"). Any number of prefixes, with the ASCII
// white space around them, are removed.

#include "nscore.h"

// The preference naming the localized reply prefixes.
#define NS_LOCALIZED_RE_PREF "mailnews.localizedRe"

// *aSubject: a terminated 8-bit subject. aLength: its length, or null to
// count it; only that many bytes are read. aNewSubject: null, or where a
// re-encoded subject goes.
//
// Plain subjects: *aSubject is advanced past the removed prefixes and
// white space and *aLength reduced by as much. Subjects with MIME encoded
// words (when aNewSubject is given and the MIME converter service is
// there) are decoded first; when something was removed, *aNewSubject gets
// a newly allocated (NS_Free) re-encoded remainder in the charset of the
// first encoded word, and *aSubject and *aLength stay as they are. When
// the remainder cannot be encoded again, the undecoded subject is
// stripped in the plain way instead, so the caller's pointer always points
// into the caller's own text.
//
// Returns true when at least one prefix was removed.
PRBool NS_MsgStripRE(const char** aSubject, PRUint32* aLength, char** aNewSubject);

#endif  // mailsubject_nsMsgStripRE_h__
