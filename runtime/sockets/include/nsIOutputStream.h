#ifndef nsIOutputStream_h__
#define nsIOutputStream_h__

// A stream of bytes to write.

#include "nsIInputStream.h"

// {15d6f3fe-e34b-4598-8733-3d26fa244f5a}
#define NS_IOUTPUTSTREAM_IID \
  { 0x15d6f3fe, 0xe34b, 0x4598, { 0x87, 0x33, 0x3d, 0x26, 0xfa, 0x24, 0x4f, 0x5a } }

class nsIOutputStream : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IOUTPUTSTREAM_IID)

  // Later calls give NS_BASE_STREAM_CLOSED. Closing twice is no failure.
  NS_IMETHOD Close() = 0;
  NS_IMETHOD Flush() = 0;
  // Writes up to aCount bytes of aBuffer; *aWriteCount tells how many.
  NS_IMETHOD Write(const char* aBuffer, PRUint32 aCount, PRUint32* aWriteCount) = 0;
  NS_IMETHOD IsNonBlocking(PRBool* aResult) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsIOutputStream, NS_IOUTPUTSTREAM_IID)

#endif  // nsIOutputStream_h__
