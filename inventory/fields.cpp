/*
 * Checks the layout of the table kRun while compiling, and derives texts and ordered lists from it
 * at run time. The static_asserts stop the build when a numbering has a gap or a repeat, or when
 * the facts of one JSON object are split. text and figure both go by the type a place points to:
 * the first makes a string of the value, the second tells whether it counts as a number. The lists
 * are built on first use and hold pointers into kRun, not copies.
 */
#include "inventory/fields.h"

#include <algorithm>
#include <type_traits>

namespace kadmar::fields {
namespace {

// Every number from 1 up taken by exactly one field.
constexpr bool numbered(unsigned Field::*number) {
    // Zero means that a field has no number. With 1, 2 and 4 three are taken and 3 is found no
    // times; with 1, 2 and 2 the 2 is found twice. Either way the check fails, so no number can
    // lie above the count.
    unsigned taken = 0;
    for (const Field& f : kRun) taken += f.*number > 0;
    for (unsigned n = 1; n <= taken; ++n)
        if (std::count_if(std::begin(kRun), std::end(kRun),
                          [&](const Field& f) { return f.*number == n; }) != 1)
            return false;
    return true;
}
static_assert(numbered(&Field::csv), "the CSV columns of kRun are 1, 2, ... each once");
static_assert(numbered(&Field::compared), "the compared fields of kRun are 1, 2, ... each once");

// The facts of each object are together, those of the objects inside System among System's: the
// JSON writer opens each object once.
constexpr bool together(Object o) {
    // Fields of Separators and Memory may lie among System's without breaking its run, yet each of
    // these two must also be unbroken when checked for itself.
    auto in = [o](const Field& f) {
        return f.object == o || (o == Object::System &&
                                 (f.object == Object::Separators || f.object == Object::Memory));
    };
    // An object without fields leaves first past the end and last at 0, so the loop below does not
    // run and the object passes.
    std::size_t first = std::size(kRun), last = 0;
    for (std::size_t i = 0; i < std::size(kRun); ++i)
        if (in(kRun[i])) {
            first = std::min(first, i);
            last = i;
        }
    for (std::size_t i = first; i < last; ++i)
        if (!in(kRun[i])) return false;
    return true;
}
constexpr bool objects_together() {
    // Only the objects listed here are checked; a new one has to be added by hand.
    for (const Object o :
         {Object::Organization, Object::System, Object::Separators, Object::Memory})
        if (!together(o)) return false;
    return true;
}
static_assert(objects_together(), "the facts of one JSON object are together in kRun");

}  // namespace

std::optional<std::string> text(const Place& p) {
    return std::visit(
        [](auto* v) -> std::optional<std::string> {
            using T = std::remove_pointer_t<decltype(v)>;
            // The branches must be `if constexpr`, since most would not compile for the other
            // types. A list or the drives give their count, a screen gives "1920x1080", and a type
            // without a branch has no text. The pointer is followed unchecked, so it must not be
            // null.
            if constexpr (std::is_same_v<T, std::size_t>)
                return std::to_string(*v);
            else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                return *v;
            else if constexpr (std::is_same_v<T, std::optional<std::uint64_t>>)
                return *v ? std::optional(std::to_string(**v)) : std::nullopt;
            else if constexpr (std::is_same_v<T, bool>)
                return *v ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::optional<InventoryScreen>>)
                return *v ? std::optional(std::to_string((*v)->width) + "x" +
                                          std::to_string((*v)->height))
                          : std::nullopt;
            else if constexpr (std::is_same_v<T, List>)
                return *v ? std::optional(std::to_string((*v)->size())) : std::nullopt;
            else if constexpr (std::is_same_v<T, std::vector<InventoryDrive>>)
                return std::to_string(v->size());
            else
                return std::nullopt;
        },
        p);
}

std::optional<std::string> text(const DrivePlace& p) {
    return std::visit(
        [](auto* v) -> std::optional<std::string> {
            using T = std::remove_pointer_t<decltype(v)>;
            // The last branch takes the optional numbers; a new kind of place that is neither text
            // nor an optional number needs its own.
            if constexpr (std::is_same_v<T, std::string>)
                return *v;
            else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                return *v;
            else
                return *v ? std::optional(std::to_string(**v)) : std::nullopt;
        },
        p);
}

bool figure(const Place& p) {
    // Lists and drives are figures because text gives their count; a screen is not, though its
    // text has digits.
    return std::holds_alternative<std::size_t*>(p) ||
           std::holds_alternative<std::optional<std::uint64_t>*>(p) ||
           std::holds_alternative<List*>(p) ||
           std::holds_alternative<std::vector<InventoryDrive>*>(p);
}

bool figure(const DrivePlace& p) {
    return std::holds_alternative<std::optional<std::int64_t>*>(p) ||
           std::holds_alternative<std::optional<std::uint64_t>*>(p);
}

const std::vector<const Field*>& csv_columns() {
    // Built once, on the first call, and shared by reference after that.
    static const std::vector<const Field*> columns = [] {
        std::vector<const Field*> v;
        for (const Field& f : kRun)
            if (f.csv > 0) v.push_back(&f);
        // The table need not be in column order. The numbers are unique, as asserted above, so the
        // sort has just one outcome.
        std::sort(v.begin(), v.end(),
                  [](const Field* a, const Field* b) { return a->csv < b->csv; });
        return v;
    }();
    return columns;
}

const std::vector<const Field*>& compared() {
    // Built like csv_columns, but by the compared number, where 0 leaves a field out.
    static const std::vector<const Field*> fields = [] {
        std::vector<const Field*> v;
        for (const Field& f : kRun)
            if (f.compared > 0) v.push_back(&f);
        std::sort(v.begin(), v.end(),
                  [](const Field* a, const Field* b) { return a->compared < b->compared; });
        return v;
    }();
    return fields;
}

const std::vector<const Field*>& run_names() {
    // These keep the order of kRun, as names_run only marks a field and gives it no rank.
    static const std::vector<const Field*> names = [] {
        std::vector<const Field*> v;
        for (const Field& f : kRun)
            if (f.names_run) v.push_back(&f);
        return v;
    }();
    return names;
}

}  // namespace kadmar::fields
