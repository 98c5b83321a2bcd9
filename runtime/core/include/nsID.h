#ifndef nsID_h__
#define nsID_h__

// 128-bit identifiers of interfaces (nsIID) and classes (nsCID).
//
// An nsID is a plain aggregate so that identifiers can be written as
// brace initialisers: { 0x12345678, 0x1234, 0x5678,
//                       { 0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78 } }.
// Copyable.

#include <cstring>

#include "nscore.h"

struct nsID {
  PRUint32 m0;
  PRUint16 m1;
  PRUint16 m2;
  PRUint8 m3[8];

  bool Equals(const nsID& other) const {
    return m0 == other.m0 && m1 == other.m1 && m2 == other.m2 &&
           std::memcmp(m3, other.m3, sizeof(m3)) == 0;
  }
  bool operator==(const nsID& other) const { return Equals(other); }
  bool operator!=(const nsID& other) const { return !Equals(other); }

  // Reads "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", with or without braces.
  // Returns false (and leaves *this unchanged) on any other text.
  bool Parse(const char* text);

  // Writes the braced lower-case form ("{...}", 38 characters and a NUL)
  // into buffer, which must hold NSID_LENGTH bytes.
  void ToProvidedString(char (&buffer)[39]) const;
};

#define NSID_LENGTH 39

typedef nsID nsIID;
typedef nsID nsCID;
typedef const nsID& REFNSIID;
typedef const nsID& REFNSCID;

#define NS_DEFINE_IID(_name, _iidspec) static const nsIID _name = _iidspec
#define NS_DEFINE_CID(_name, _cidspec) static const nsCID _name = _cidspec

// Gives an interface class its identifier: inside the class body write
// NS_DECLARE_STATIC_IID_ACCESSOR(NS_IFOO_IID); NS_GET_IID(nsIFoo) then
// returns it. The definition form is kept for symmetry and expands to
// nothing, since the identifier is an inline constant.
#define NS_DECLARE_STATIC_IID_ACCESSOR(...)                 \
  static constexpr nsIID COMTypeIID = __VA_ARGS__;          \
  static const nsIID& GetIID() { return COMTypeIID; }
#define NS_DEFINE_STATIC_IID_ACCESSOR(the_interface, the_iid)
#define NS_GET_IID(T) (T::GetIID())

#endif  // nsID_h__
