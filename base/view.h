#pragma once
// What the report run and the form's logic ask of a window. The Qt view, the Win32 view, the
// headless view of --batch and the tests' fake all implement it; ui/form.h is the table of how
// each control looks.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/text.h"

namespace kadmar {

// The controls of Форма1, by their names.
enum class Control : std::uint8_t {
    Метка1,
    Метка2,
    Текст1,  // organization name
    Метка6,
    ADRR,  // address
    Метка3,
    Метка4,
    ИНН,
    КПП,
    Комманда1,  // "Сохранить": the report run
    Комманда2,  // closes the window
    Метка5,
    Тел,        // telephone
    Проверка2,  // the subnet scan
    Метка7,
    IP,  // the scan's prefix, then the address tried last
    Метка8,
    IP_END,      // how many addresses the scan tries: a count, not an address
    Progress_1,  // one progress character per address tried
    Проверка3,   // the printer font list
    To_Rotin,    // opens the report when done
    Проверка1,   // says whether the report file exists
};
inline constexpr std::size_t kControlCount = 22;
// The controls by what they hold or do, for code beyond the window; the form's table and the
// original's own procedures keep the names above.
inline constexpr Control kScanBox = Control::Проверка2;
inline constexpr Control kFontsBox = Control::Проверка3;
inline constexpr Control kOpenBox = Control::To_Rotin;
inline constexpr Control kTellBox = Control::Проверка1;
inline constexpr Control kNameBox = Control::Текст1;
inline constexpr Control kAddressBox = Control::ADRR;
inline constexpr Control kInnBox = Control::ИНН;
inline constexpr Control kKppBox = Control::КПП;
inline constexpr Control kTelBox = Control::Тел;
inline constexpr Control kScanStartBox = Control::IP;
inline constexpr Control kScanCountBox = Control::IP_END;
inline constexpr Control kSaveButton = Control::Комманда1;

class View {
  public:
    virtual ~View() = default;
    virtual Text text(Control c) const = 0;
    virtual void set_text(Control c, const Text& text) = 0;
    // Adds `more` at the end of the text of `c` without copying what it already holds: the
    // scan's progress grows by a character per address, to hundreds of thousands of them.
    virtual void append_text(Control c, TextView more) = 0;
    virtual int value(Control check_box) const = 0;  // 0 unticked
    virtual void set_value(Control check_box, int value) = 0;
    virtual void beep() = 0;
    // Modal, a single OK button, caption "Ka_dmar"; returns when closed.
    virtual void message(const Text& text) = 0;
    // The folder dialog, opened on `start` (already trimmed). nullopt: the user cancelled; else
    // the chosen folder's path, empty when the item has none.
    virtual std::optional<Text> browse_folder(const Text& start) = 0;
    virtual void close() = 0;
    // Lets the window paint during long work without taking user input.
    virtual void repaint() = 0;

    bool ticked(Control check_box) const { return value(check_box) != 0; }
    void tick(Control check_box) { set_value(check_box, 1); }
};

}  // namespace kadmar
