#ifndef updater_manifest_fields_h__
#define updater_manifest_fields_h__

// The fields of a manifest line after its keyword, as the actions' Parse
// takes them. Each field is the next token of mstrtok(kQuote, line): it
// starts after any run of double quotes, ends before the next one and is
// cut in place. Each function returns kStatusOk, or kStatusSyntax when the
// field is missing or refused; `*line` moves past the field.

// Any field: a separator between two quoted fields, or an archive item name.
int TakeField(char** line, char** field);

// The test path of a conditional action: refused when it would leave the
// installation root (IsSafeRelativePath, relative_path.h), or when it names
// the updater's own journal there (run_record.h).
int TakeTestPathField(char** line, char** field);

// A path the action changes, and so backs up: refused like a test path, and
// also when its backup name would be cut (backup_name_fits, file_utils.h).
// A cut name could be the path itself or another installed file, which the
// backup would overwrite and the end of the run delete.
int TakePathField(char** line, char** field);

#endif  // updater_manifest_fields_h__
