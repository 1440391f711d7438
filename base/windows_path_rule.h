#pragma once
// Which paths kadmar.exe writes or reads as the report or a store: one rule for both, the
// Windows form of the Linux program's (link_rule_linux.h). Portable, so that it is tested on
// both toolchains; the Windows files give it what the system says of a folder and a file.
#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"

namespace kadmar {

// Windows takes the path for a device, not a file: its last name is a device's (CON, PRN, AUX,
// NUL, COM0-9, LPT0-9 with ¹²³ too, CONIN$, CONOUT$), in any case, with any extension, dots or
// blanks after it; or it is in the device namespace (\\.\…, \??\…, \\?\… other than the long
// forms of a drive's path \\?\C:\… and of a share's \\?\UNC\…).
bool names_device(TextView path);

// An entry of a folder's access list, as the system gives it: the trustee's SID as text
// ("S-1-5-18"), allowed or denied, the access mask, and whether it applies to the folder itself
// (an inherit-only entry applies only to what is made in it).
struct AccessEntry {
    std::u16string sid;
    bool allows = true;
    std::uint32_t mask = 0;
    bool inherit_only = false;
};

// Rights that let a trustee put a name in a folder, remove or replace one, or take the folder
// over: add a file or a folder, delete a child, write the list or the owner, and the generic
// rights that hold them.
inline constexpr std::uint32_t kFolderWriteRights =
    0x0002 /* FILE_ADD_FILE */ | 0x0004 /* FILE_ADD_SUBDIRECTORY */ |
    0x0040 /* FILE_DELETE_CHILD */ | 0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */ |
    0x10000000 /* GENERIC_ALL */ | 0x40000000 /* GENERIC_WRITE */;

// Of those, the rights that let a trustee remove or replace a name that is there.
inline constexpr std::uint32_t kFolderDeleteRights =
    0x0040 /* FILE_DELETE_CHILD */ | 0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */ |
    0x10000000 /* GENERIC_ALL */;

// Whether anyone but the folder's owner, the user, the system and the administrators holds one
// of `rights` on the folder by its access list. No list at all (a null DACL) lets everyone. A
// deny entry counts for the rights it names to its trustee before the allows that follow it, as
// Windows reads a list in its order.
bool others_may_write(const std::vector<AccessEntry>& dacl, bool null_dacl, TextView owner,
                      TextView user, std::uint32_t rights = kFolderWriteRights);

// Whether a reparse point (a symbolic link, a junction, a mount point) found in a folder is
// followed: anywhere others may not write; elsewhere only one whose owner is the user or the
// folder's owner.
bool may_follow_reparse(bool others_write_folder, TextView point_owner, TextView user,
                        TextView folder_owner);

// Whether a store's file may be used in its folder: anywhere others may not write; elsewhere
// only where the store's file and every side file present (-wal, -shm, -journal) belong to the
// store's owner, and the folder lets no one else delete or replace them (`others_may_delete`:
// someone else holds FILE_DELETE_CHILD, or may write the list or owner of the folder).
bool store_place_safe(bool others_write_folder, bool others_may_delete,
                      const std::vector<std::u16string>& side_file_owners, TextView store_owner);

}  // namespace kadmar
