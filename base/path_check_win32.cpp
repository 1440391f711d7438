/*
 * Decides whether a path may be used for a report or a store, from the owners and access entries
 * Windows gives for the folder and the files in it. The helpers turn handles into plain data, with
 * SIDs as text, and the rules of base/windows_path_rule.h judge that data. Checks run from cheap
 * to detailed: the name alone, then the folder, then a reparse point at the path, then a store's
 * side files. An empty optional lets the caller go on; otherwise it holds the translated reason.
 */
#include "base/path_check_win32.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/windows_path_rule.h"

namespace kadmar {
namespace {

// The pointer is into `t`, so it lasts only while `t` lives unchanged.
const wchar_t* w(const Text& t) {
    return reinterpret_cast<const wchar_t*>(t.c_str());
}

Text sid_text(PSID sid) {
    LPWSTR text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return {};
    Text out(reinterpret_cast<const char16_t*>(text));
    LocalFree(text);
    return out;
}

Text user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // Called with no buffer, this fails but sets `size` to the bytes needed; a size still 0 leads
    // to an empty result below.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    Text out;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        out = sid_text(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    CloseHandle(token);
    return out;
}

struct Security {
    bool known = false;
    Text owner;
    bool null_dacl = false;
    std::vector<AccessEntry> dacl;
};

// The owner and access list of the object `h` is open on.
Security security_of(HANDLE h, bool with_dacl) {
    Security s;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | (with_dacl ? DACL_SECURITY_INFORMATION : 0);
    // `owner` and `dacl` point into `sd`, so everything needed from them is copied before the
    // LocalFree at the end.
    if (GetSecurityInfo(h, SE_FILE_OBJECT, what, &owner, nullptr, with_dacl ? &dacl : nullptr,
                        nullptr, &sd) != ERROR_SUCCESS)
        return s;
    s.known = owner != nullptr;
    s.owner = sid_text(owner);
    // A null DACL grants everyone full access, while an empty one grants nobody any; an empty
    // `dacl` vector alone could not tell them apart.
    s.null_dacl = with_dacl && dacl == nullptr;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
            continue;
        // Both kinds lay out the mask and the SID alike.
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // SidStart is the first DWORD of the SID stored inside the entry, hence its address. An
        // inherit-only entry applies to children, not to the folder itself, so the flag travels
        // along.
        s.dacl.push_back({sid_text(const_cast<DWORD*>(&allowed->SidStart)),
                          header->AceType == ACCESS_ALLOWED_ACE_TYPE, allowed->Mask,
                          (header->AceFlags & INHERIT_ONLY_ACE) != 0});
    }
    LocalFree(sd);
    return s;
}

// The object at `path` itself (a reparse point not followed), opened only to be looked at.
HANDLE open_to_look(const Text& path, bool folder) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    return CreateFileW(w(path), READ_CONTROL | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0),
                       nullptr);
}

// `why` is the catalogue key, so rewording a reason here without its msgid there leaves it in
// English.
Text refusal(const char16_t* why) {
    return tr(why);
}

}  // namespace

std::optional<Text> refused_path(const Text& full_path, PathUse use) {
    if (names_device(full_path)) return refusal(u"a device, not a file");
    const auto slash = full_path.find_last_of(u"\\/");
    if (slash == Text::npos) return std::nullopt;
    // The slash stays: for "C:\a.txt" this gives "C:\", the root, whereas "C:" would mean the
    // drive's current directory.
    const Text folder_path = full_path.substr(0, slash + 1);
    const HANDLE folder = open_to_look(folder_path, true);
    if (folder == INVALID_HANDLE_VALUE) return std::nullopt;  // said when the file is opened
    const Security f = security_of(folder, true);
    CloseHandle(folder);
    if (!f.known) return std::nullopt;
    const Text user = user_sid();
    if (!others_may_write(f.dacl, f.null_dacl, f.owner, user)) return std::nullopt;

    // Nothing when the path cannot be opened, empty text when it opens but yields no owner,
    // otherwise the owner's SID.
    const auto owner_of = [](const Text& path) -> std::optional<Text> {
        const HANDLE h = open_to_look(path, false);
        if (h == INVALID_HANDLE_VALUE) return std::nullopt;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool looked = GetFileInformationByHandle(h, &info);
        Security s = security_of(h, false);
        CloseHandle(h);
        if (looked && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !s.known)
            return Text();
        return s.owner;
    };
    // A reparse point in the file's place: whose is it?
    const DWORD attributes = GetFileAttributesW(w(full_path));
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would
    // pass for a reparse point.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const auto point_owner = owner_of(full_path).value_or(Text());
        if (!may_follow_reparse(true, point_owner, user, f.owner))
            return refusal(
                u"a link in a folder that others may write, made by someone else than you or "
                u"the folder's owner");
    }
    if (use != PathUse::Store) return std::nullopt;
    const auto store_owner = owner_of(full_path);
    std::vector<std::u16string> side_owners;
    // For "C:\d\a.db" this looks at "C:\d\a.db-wal", "C:\d\a.db-shm" and "C:\d\a.db-journal"; one
    // that does not exist adds no owner.
    for (const char16_t* side : {u"-wal", u"-shm", u"-journal"})
        if (const auto o = owner_of(full_path + side)) side_owners.push_back(*o);
    const bool others_delete =
        others_may_write(f.dacl, f.null_dacl, f.owner, user, kFolderDeleteRights);
    // A store that does not exist yet has no owner, so the user, who is about to create it, stands
    // in.
    if (!store_place_safe(true, others_delete, side_owners, store_owner.value_or(user)))
        return refusal(
            u"a store in a folder that others may write, whose files others could delete or "
            u"replace");
    return std::nullopt;
}

}  // namespace kadmar
