#pragma once
// What the form's logic asks of a window. The Qt view, the Win32 view, the headless view of
// --batch and the tests' fake all implement it.
#include <optional>

#include "app/text.h"
#include "ui/form.h"

namespace kadmar {

class View {
  public:
    virtual ~View() = default;
    virtual Text text(Control c) const = 0;
    virtual void set_text(Control c, const Text& text) = 0;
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
