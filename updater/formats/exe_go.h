#ifndef updater_formats_exe_go_h__
#define updater_formats_exe_go_h__

// The references of a Go program's function table (.gopclntab, the layout
// of Go 1.18 and later): each function's entry as an offset from the start
// of the code, and where its record, name and PC tables sit, as offsets into
// the table. When code or records move, all of these change together.
//
// First the table of (entry, record) pairs, whose size the header gives;
// then, from the record offsets as they stand (so only once the pairs are
// rebuilt), the records' own offset fields. The counts inside a record are
// never labelled.

#include <vector>

#include "exe_image.h"

// Appends the references of the pairs to `*refs` in file order, nothing when
// the header is not one this knows. May throw std::bad_alloc.
void ExeFindGoTableReferences(const unsigned char* data, const ExeRegion& region,
                              std::vector<ExeReference>* refs);

// Appends the references of the records that the (unlabelled) pairs name,
// in file order and not overlapping. May throw std::bad_alloc.
void ExeFindGoRecordReferences(const unsigned char* data, const ExeRegion& region,
                               std::vector<ExeReference>* refs);

#endif  // updater_formats_exe_go_h__
