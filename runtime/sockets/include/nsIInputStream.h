#ifndef nsIInputStream_h__
#define nsIInputStream_h__

// A stream of bytes to read.

#include "nsISupports.h"

#define NS_ERROR_MODULE_STREAM 3
// The stream (or what it reads from) was closed.
#define NS_BASE_STREAM_CLOSED NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_STREAM, 1)

// {c40a0626-c015-4634-b677-0dce200f1184}
#define NS_IINPUTSTREAM_IID \
  { 0xc40a0626, 0xc015, 0x4634, { 0xb6, 0x77, 0x0d, 0xce, 0x20, 0x0f, 0x11, 0x84 } }

class nsIInputStream : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IINPUTSTREAM_IID)

  // Later calls give NS_BASE_STREAM_CLOSED. Closing twice is no failure.
  NS_IMETHOD Close() = 0;
  // Bytes that a Read could return now without waiting.
  NS_IMETHOD Available(PRUint32* aResult) = 0;
  // Reads up to aCount bytes into aBuffer; *aReadCount tells how many.
  NS_IMETHOD Read(char* aBuffer, PRUint32 aCount, PRUint32* aReadCount) = 0;
  NS_IMETHOD IsNonBlocking(PRBool* aResult) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsIInputStream, NS_IINPUTSTREAM_IID)

#endif  // nsIInputStream_h__
