#include "url_idna_tables.h"

#include <unicode/udata.h>

// The ICU data package built from idna/uts46.txt (idna_tables_data.cpp).
// It holds one item, uts46.nrm, under the name of ICU's own package, so a
// lookup of that item ends here and every other one goes on to ICU's data.
extern const unsigned char kIDNATablePackage[];

namespace net {

void UseOwnIDNATables() {
  UErrorCode status = U_ZERO_ERROR;
  udata_setCommonData(kIDNATablePackage, &status);
}

}  // namespace net
