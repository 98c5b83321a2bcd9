#ifndef make_update_tests_update_test_helpers_h__
#define make_update_tests_update_test_helpers_h__

// Running make-update and the updater, and looking into the archives made.

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/unprivileged.h"

using namespace testsupport;

RunResult RunMakeUpdate(const std::vector<std::string>& args);

// The decompressed item `name` of the archive at `archive`; *found is false
// when the archive cannot be opened or has no such item.
std::string ArchiveItem(const std::string& archive, const std::string& name, bool* found = nullptr);

// Permission bits stored for item `name`, or -1 when there is no such item.
int ArchiveItemMode(const std::string& archive, const std::string& name);

#endif  // make_update_tests_update_test_helpers_h__
