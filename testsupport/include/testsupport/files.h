#ifndef testsupport_files_h__
#define testsupport_files_h__

// Whole files, their permission bits, directories and trees.

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Writes `bytes` to `path` with exactly the bits `mode` (the umask does not
// apply). Missing parent directories are made with 0755; a file already there
// is replaced, not written through. False on any failure.
bool WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes,
               mode_t mode = 0644);

// The whole content of the file; "" when it cannot be read, and then `ok`
// (when given) is false.
std::string ReadFile(const std::string& path, bool* ok = nullptr);
std::vector<unsigned char> ReadBytes(const std::string& path, bool* ok = nullptr);

// Whether anything (a dangling symbolic link included) is at `path`.
bool Exists(const std::string& path);
// Permission bits (07777) of what `path` names, or -1 when nothing is there.
int ModeOf(const std::string& path);
// Names of the entries of a directory, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);

// Makes `path` and its missing parents with `mode`; true when it is a
// directory afterwards.
bool MakeDirs(const std::string& path, mode_t mode = 0755);
// Removes the file or tree at `path`, restoring the bits of directories a
// test made unreadable; true when nothing is left there.
bool RemoveTree(const std::string& path);
// Copies the tree at `from` into `to` (made if missing): files with their
// bytes and bits, directories with 0755. False on failure.
bool CopyTree(const std::string& from, const std::string& to);
// Every difference between two trees, one line each ("missing: a/b",
// "kind differs: ...", "mode differs: f (0600, expected 0644)", "content
// differs: ...", "unexpected file: ..."); "" when they agree. Relative paths in
// `ignored` are not reported as unexpected in `actual`.
std::string CompareTrees(const std::string& expected, const std::string& actual,
                         const std::vector<std::string>& ignored = {});

// Everything in `stream` from its start (it is rewound first); the stream
// stays open. For what code under test wrote to a temporary file.
std::string ReadStream(FILE* stream);

// The path that the open descriptor `fd` names ("" when it cannot be read).
std::string PathOfDescriptor(int fd);

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(std::string_view text);

}  // namespace testsupport

#endif  // testsupport_files_h__
