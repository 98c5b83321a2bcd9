/*
 * Stacks three checks: each stricter function calls the looser one first and tests the field only
 * after kStatusOk, so a null field never reaches IsSafeRelativePath or backup_name_fits.
 */
#include "manifest_fields.h"

#include "file_utils.h"
#include "mstrtok.h"
#include "relative_path.h"
#include "status.h"

int TakeField(char** line, char** field) {
  *field = mstrtok(kQuote, line);
  return *field ? kStatusOk : kStatusSyntax;
}

int TakeTestPathField(char** line, char** field) {
  int status = TakeField(line, field);
  if (status == kStatusOk && !IsSafeRelativePath(*field)) status = kStatusSyntax;
  return status;
}

int TakePathField(char** line, char** field) {
  int status = TakeTestPathField(line, field);
  if (status == kStatusOk && !backup_name_fits(*field)) status = kStatusSyntax;
  return status;
}
