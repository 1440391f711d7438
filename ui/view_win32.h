#pragma once
// The Win32 view of Форма1: a borderless tool window cut to an ellipse, built from the form table.
// It only forwards events to the handlers; tests drive it in-process with messages.
#include <windows.h>

#include <array>

#include "ui/form.h"
#include "ui/handlers.h"

namespace kadmar {

class Win32View : public View {
  public:
    Win32View();  // the window and its controls, not yet shown
    ~Win32View() override;
    Win32View(const Win32View&) = delete;
    Win32View& operator=(const Win32View&) = delete;

    void attach(Форма1& form) { form_ = &form; }
    void show();  // shows the window with the focus in КПП
    int run();    // the message loop, until the window is closed

    HWND window() const { return window_; }
    HWND control(Control c) const { return controls_[static_cast<std::size_t>(c)]; }
    int dpi() const { return dpi_; }
    int pixels(int twips) const { return MulDiv(twips, dpi_, 1440); }

    Text text(Control c) const override;
    void set_text(Control c, const Text& text) override;
    void append_text(Control c, TextView more) override;
    int value(Control check_box) const override;
    void set_value(Control check_box, int value) override;
    void beep() override;
    void message(const Text& text) override;
    std::optional<Text> browse_folder(const Text& start) override;
    void close() override;
    void repaint() override;

  private:
    static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK edit_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK strip_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    void paste(HWND edit, Control c);
    void paint_strip(HWND strip, HDC dc);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT colour(HDC dc, HWND child, UINT msg, WPARAM wp, LPARAM lp);
    void create_controls();
    HFONT font_for(const ControlSpec& s);
    HBRUSH brush(Rgb c);

    Форма1* form_ = nullptr;
    HWND window_ = nullptr;
    std::array<HWND, kControlCount> controls_{};
    std::array<HFONT, kControlCount> fonts_{};
    HFONT default_font_ = nullptr;
    std::array<HBRUSH, 4> brushes_{};  // window blue, label grey, strip green, red
    int dpi_ = 96;
    bool closed_ = false;
};

}  // namespace kadmar
