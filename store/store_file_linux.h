#pragma once
// An SQLite store's file, judged before the engine is let near it: which file a path names
// (symbolic links by the rule of base/link_rule_linux.h), that it is a regular file, whether
// another user could have put it or its side files there, and how the engine is to open it.
// The engine opens the side files (-wal, -shm, -journal) itself: they are judged again once it
// holds them.
#include <sys/types.h>

#include <string>

namespace kadmar {

enum class StoreUse { Write, Read };

struct StoreFile {
    std::string path;  // the real path of the file judged
    std::string uri;   // what the engine is given: a file: URI of `path`, never the user's text
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    bool empty = false;      // no byte yet: a new store
    bool immutable = false;  // read without any side file (Read only)
};

// For Write a missing file is created: 0666 less the umask, 0600 where others may write the
// folder. Throws StoreError, having created nothing else and written nothing.
StoreFile judge_store_file(const std::string& path, StoreUse use);

// After the engine opened the store: every file of it the process holds is the file judged or
// a regular side file of the store's owner. Throws StoreError.
void check_held_files(const StoreFile& file);

// A descriptor of the judged file holding a lock that one process at a time holds while it
// makes the file a store or sets its journal mode (two first imports would otherwise race), on
// a byte past any the engine locks. Kept open as long as the engine holds the file: closing
// any descriptor of a file drops the process's POSIX locks on it, the engine's too. Waits at
// most `wait_ms`; throws StoreError.
int lock_store_setup(const StoreFile& file, int wait_ms);
void unlock_store_setup(int fd);

}  // namespace kadmar
