/*
 * Judges a symbolic link from stat results: first the folder's group and other write bits, then
 * the link's owner.
 */
#include "base/link_rule_linux.h"

#include <unistd.h>

namespace kadmar {

bool others_may_write(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool may_follow(const struct stat& folder, const struct stat& link) {
    return !others_may_write(folder) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

}  // namespace kadmar
