#pragma once
// Which symbolic links a run follows, for every file it writes or reads as a store: one rule, so
// that the report and the store cannot be sent elsewhere in different ways.
#include <sys/stat.h>

namespace kadmar {

// Anyone but its owner may write the folder, by group or others, sticky or not: a name in it
// may have been put there by another user.
bool others_may_write(const struct stat& folder);

// Whether a link found in `folder` is followed: anywhere only its owner writes; elsewhere only
// a link of the running user or of the folder's owner, whatever fs.protected_symlinks says
// (another user's link could send a root run into any file, or make it create one there).
bool may_follow(const struct stat& folder, const struct stat& link);

}  // namespace kadmar
