#ifndef updater_formats_link_target_h__
#define updater_formats_link_target_h__

// Targets of the symbolic links that an update makes ("link" lines of the
// manifest): the tool that packs an update and the updater that makes the
// link check them alike.

enum class LinkTargetFault {
  kNone,
  kEmpty,        // no target at all
  kUnwritable,   // a double quote, CR, LF: the manifest cannot carry it
  kAbsolute,     // begins with "/"
  kLeavesRoot,   // resolves outside the root (by its ".." components, or a link on its way)
  kTooLong,      // longer than the updater's path buffers allow
};

// Longest target accepted, as for manifest paths.
inline constexpr unsigned kMaxLinkTargetLength = 1012;

// Checks the target of a link at `link_path` (relative to the root, "/"
// separators) below the open directory `root_fd`. The target is taken
// relative to the link's directory; it must stay beneath the root both by
// its text (its ".." components never climb above the root) and as the
// kernel resolves what exists of it now (a link on its way must not lead
// out). A target that does not exist yet is fine.
LinkTargetFault CheckLinkTarget(int root_fd, const char* link_path, const char* target);

// Words for a fault, for messages ("the target is absolute", ...).
const char* LinkTargetFaultText(LinkTargetFault fault);

#endif  // updater_formats_link_target_h__
