#pragma once
// The binary forms Windows gives the facts in: registry values and a disk's storage
// descriptors. Portable: they are read from bytes (a capture, the corpus) as from the system.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facts/machine_facts.h"

namespace kadmar::facts {

// Registry value types as the API numbers them; the sources name a value NAME.<type>
// ("DisplayName.sz", "EstimatedSize.dword").
enum class RegType { sz, expand_sz, binary, dword, multi_sz, qword };
std::optional<RegType> reg_type_of_suffix(std::string_view suffix);
std::string_view reg_type_suffix(RegType type);
std::optional<RegType> reg_type_of_code(std::uint32_t code);

// A string value's UTF-16LE bytes as UTF-8, up to its first NUL (the terminator may be absent).
std::string reg_text(std::string_view bytes);
// A DWORD or QWORD value; absent for bytes of the wrong size.
std::optional<std::uint64_t> reg_number(std::string_view bytes, RegType type);

// One uninstall entry (a key under ...\CurrentVersion\Uninstall): value name -> (type, bytes).
struct RegValue {
    RegType type;
    std::string bytes;
};
using RegKey = std::vector<std::pair<std::string, RegValue>>;
// The program as the Control Panel lists it; absent for what it hides: entries without a
// name, system components and updates.
std::optional<Package> uninstall_entry(const RegKey& key);

// STORAGE_DEVICE_DESCRIPTOR, DEVICE_SEEK_PENALTY_DESCRIPTOR, GET_LENGTH_INFORMATION and
// STORAGE_PREDICT_FAILURE bytes into what they tell of a disk.
void apply_storage_descriptor(std::string_view bytes, Disk& disk);
void apply_seek_penalty(std::string_view bytes, Disk& disk);
void apply_length(std::string_view bytes, Disk& disk);
void apply_predict_failure(std::string_view bytes, Disk& disk);
std::string_view storage_bus_name(std::uint32_t bus);

}  // namespace kadmar::facts
