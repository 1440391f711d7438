/*
 * Puts the form table on screen as a borderless elliptical Win32 popup whose children are standard
 * edit, button and static controls. The constructor makes the window, installs its procedure and
 * then builds the children from their table entries, giving each a child id that control_of turns
 * back into a Control. Clicks, typed characters and pastes travel through the window and subclass
 * procedures to the attached form, which reads and changes the controls through the View methods.
 * Until attach has run, form_ is null and input has no handler. run_window fixes the order: view,
 * form, attach, show, message loop.
 */
#include "ui/view_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "folder/browse_win32.h"
#include "ui/window.h"

namespace kadmar {
namespace {

constexpr wchar_t kClassName[] = L"KadmarForm";
constexpr int kFirstId = 100;  // clear of IDOK and IDCANCEL, which IsDialogMessage sends
// The window sets no font of its own; its controls that set none get the classic 8 pt face.
constexpr FontSpec kDefaultFont{8, false};

// wchar_t is 16 bits wide on Windows, so UTF-16 text can be passed by casting the pointer. The
// result points into t and is valid only while t lives unchanged.
const wchar_t* w(const Text& t) {
    return reinterpret_cast<const wchar_t*>(t.c_str());
}
const wchar_t* w(const char16_t* t) {
    return reinterpret_cast<const wchar_t*>(t);
}
COLORREF ref(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

// Reverses the numbering create_controls gives the children: id 100 is Control 0, id 103 is
// Control 3. Ids below 100 or from 100 + kControlCount upward give nullopt, so callers must test
// the result.
std::optional<Control> control_of(int id) {
    if (id < kFirstId || id >= kFirstId + static_cast<int>(kControlCount)) return std::nullopt;
    return static_cast<Control>(id - kFirstId);
}

void register_class() {
    // Stays false when registration fails, so the next view tries again.
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window once it knows its view
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = static_cast<HICON>(
        LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    wc.hIconSm = static_cast<HICON>(
        LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    wc.lpszClassName = kClassName;
    done = RegisterClassExW(&wc) != 0;
}

}  // namespace

Win32View::Win32View() {
    register_class();
    if (HDC screen = GetDC(nullptr)) {
        dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    if (dpi_ <= 0) dpi_ = 96;
    // The order is an agreement with brush(), which returns these by position.
    brushes_ = {CreateSolidBrush(ref(kWindowBlue)), CreateSolidBrush(ref(kLabelGrey)),
                CreateSolidBrush(ref(kStripGreen)), CreateSolidBrush(ref(kRed))};

    const int width = pixels(kForm.client_width), height = pixels(kForm.client_height);
    // Preset to the window's own size so that a failed SystemParametersInfoW still gives a usable
    // position, 0,0. Otherwise the window is centred: a work area from 0 to 1920 and a width of
    // 600 give x = 660. A window wider than the work area starts at its left edge, because max
    // stops the offset from going negative.
    RECT work{0, 0, width, height};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + std::max(0L, (work.right - work.left - width) / 2);
    const int y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
    // No border and no caption: the client area is the whole window.
    window_ =
        CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, w(kForm.caption), WS_POPUP | WS_CLIPCHILDREN,
                        x, y, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) return;
    // The view pointer goes in before the procedure that reads it. The children are created after
    // both, so the messages they send their parent already reach handle().
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&window_proc));
    create_controls();

    // The load handler: the ellipse is fixed in pixels at 96 DPI and scales with the layout.
    HRGN region = CreateEllipticRgn(0, 0, MulDiv(kForm.ellipse_right, dpi_, 96),
                                    MulDiv(kForm.ellipse_bottom, dpi_, 96));
    SetWindowRgn(window_, region, TRUE);  // the system owns the region from here on
}

// Clearing the user data first makes window_proc fall back to DefWindowProcW, so the teardown
// messages don't enter handle(). Fonts and brushes go only after the window, since the controls
// draw with them until then. After close() the window is gone already and just the GDI objects
// remain.
Win32View::~Win32View() {
    if (window_ != nullptr && IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    // Controls without a font of their own share default_font_, so it is skipped here and deleted
    // once below.
    for (HFONT f : fonts_)
        if (f != nullptr && f != default_font_) DeleteObject(f);
    if (default_font_ != nullptr) DeleteObject(default_font_);
    for (HBRUSH b : brushes_)
        if (b != nullptr) DeleteObject(b);
}

// A control with its own font gets a fresh handle, while the others share one that is made on
// first use; the destructor relies on this split.
HFONT Win32View::font_for(const ControlSpec& s) {
    auto make = [&](FontSpec f) {
        // A negative height asks for character height without internal leading, which is what a
        // point size means. For example, 8 pt at 96 DPI is 8 * 96 / 72 = 10.67, rounded to 11 and
        // passed as -11.
        const int height = -static_cast<int>(std::lround(f.points * dpi_ / 72.0));
        return CreateFontW(height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           static_cast<BYTE>(kFontCharset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, w(kFontFace));
    };
    if (s.font) return make(*s.font);
    if (default_font_ == nullptr) default_font_ = make(kDefaultFont);
    return default_font_;
}

// The view keeps ownership, so callers must not delete the result. A colour outside these four
// gives null: a new fixed background in the form table needs a brush here and in the constructor.
HBRUSH Win32View::brush(Rgb c) {
    if (c == kWindowBlue) return brushes_[0];
    if (c == kLabelGrey) return brushes_[1];
    if (c == kStripGreen) return brushes_[2];
    if (c == kRed) return brushes_[3];
    return nullptr;
}

void Win32View::create_controls() {
    // Created in tab-index order, so the z-order is the tab order that IsDialogMessage follows.
    std::array<const ControlSpec*, kControlCount> by_tab{};
    // The tab indexes must be exactly 0 to kControlCount - 1, each used once. A gap or a duplicate
    // would leave a null entry that the next loop dereferences.
    for (const auto& s : controls()) by_tab[static_cast<std::size_t>(s.tab_index)] = &s;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const ControlSpec* s : by_tab) {
        const wchar_t* cls = L"BUTTON";
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD ex = 0;
        switch (s->kind) {
            case Kind::Label:
                cls = L"STATIC";
                style |= SS_NOPREFIX | (s->align == Align::Center ? SS_CENTER : SS_LEFT);
                if (s->frame) style |= WS_BORDER;
                break;
            case Kind::TextBox:
                cls = L"EDIT";
                ex = WS_EX_CLIENTEDGE;
                style |= ES_AUTOHSCROLL | (s->align == Align::Center ? ES_CENTER : ES_LEFT);
                break;
            case Kind::CheckBox:
                style |= BS_AUTOCHECKBOX | BS_MULTILINE | BS_VCENTER;
                break;
            case Kind::Button:
                style |= BS_PUSHBUTTON;
                break;
        }
        // A disabled control is left out of the tab order, and labels get neither style.
        if (s->kind != Kind::Label) style |= s->enabled ? WS_TABSTOP : WS_DISABLED;
        const auto id = static_cast<std::size_t>(s->id);
        HWND h = CreateWindowExW(ex, cls, w(s->caption), style, pixels(s->left), pixels(s->top),
                                 pixels(s->width), pixels(s->height), window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + id)),
                                 instance, nullptr);
        controls_[id] = h;
        fonts_[id] = font_for(*s);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[id]), FALSE);
        if (s->kind == Kind::TextBox)
            SendMessageW(h, EM_SETLIMITTEXT, 0, 0);  // no limit of its own
        // The subclass ids, 1 here and 2 for the strip, must match those in the
        // RemoveWindowSubclass calls of the two procedures.
        if (has_digit_filter(s->id))
            SetWindowSubclass(h, &edit_proc, 1, reinterpret_cast<DWORD_PTR>(this));
        if (s->id == Control::Progress_1)
            SetWindowSubclass(h, &strip_proc, 2, reinterpret_cast<DWORD_PTR>(this));
    }
}

void Win32View::show() {
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetForegroundWindow(window_);
    SetFocus(control(kInitialFocus));
}

int Win32View::run() {
    MSG msg;
    // closed_ is tested before waiting because closing the window posts no WM_QUIT; without the
    // test GetMessageW could block after the window is gone. A result of 0 (WM_QUIT) or -1 (error)
    // also ends the loop.
    while (!closed_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab, arrows and other dialog keys are used up here and must not be dispatched a second
        // time.
        if (IsDialogMessageW(window_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

LRESULT CALLBACK Win32View::window_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<Win32View*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // Null once the destructor has cleared the pointer; the message then gets default treatment.
    if (self == nullptr) return DefWindowProcW(h, msg, wp, lp);
    return self->handle(msg, wp, lp);
}

LRESULT Win32View::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(window_, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, brush(kForm.background));
            // Nonzero tells Windows that the background is already erased.
            return 1;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
            return colour(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), msg, wp, lp);
        case WM_COMMAND: {
            const auto c = control_of(LOWORD(wp));
            // BN_CLICKED is 0, and so is the high word of the IDOK (1) and IDCANCEL (2) commands
            // from IsDialogMessageW; control_of drops those two because they lie below kFirstId.
            // An automatic check box has already changed its state by now, so the handler reads
            // the new value.
            if (c && HIWORD(wp) == BN_CLICKED && form_ != nullptr) {
                const Kind k = control_spec(*c).kind;
                if (k == Kind::Button || k == Kind::CheckBox) form_->click(*c);
            }
            return 0;
        }
        case WM_DESTROY:
            closed_ = true;
            break;
        default:
            break;
    }
    return DefWindowProcW(window_, msg, wp, lp);
}

LRESULT Win32View::colour(HDC dc, HWND child, UINT msg, WPARAM wp, LPARAM lp) {
    // The default handler runs first because it sets its own colours in dc; run later, it would
    // overwrite the ones chosen below.
    const LRESULT standard = DefWindowProcW(window_, msg, wp, lp);
    const auto c = control_of(GetDlgCtrlID(child));
    if (!c) return standard;
    const ControlSpec& s = control_spec(*c);
    if (s.fore.role == Colour::Role::Fixed) SetTextColor(dc, ref(s.fore.rgb));
    if (s.fore.role == Colour::Role::SystemText) SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // Without a fixed background the standard brush is returned, but the text colour set above
    // still holds.
    if (s.back.role != Colour::Role::Fixed) return standard;
    // Both parts are needed: the background colour fills behind the characters, and the returned
    // brush fills the rest of the control.
    SetBkColor(dc, ref(s.back.rgb));
    return reinterpret_cast<LRESULT>(brush(s.back.rgb));
}

LRESULT CALLBACK Win32View::edit_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                      DWORD_PTR data) {
    auto* self = reinterpret_cast<Win32View*>(data);
    switch (msg) {
        case WM_GETDLGCODE: {
            // Enter and Escape are typed characters here, refused by the filter like any other,
            // not the dialog keys IsDialogMessage would make of them.
            const LRESULT code = DefSubclassProc(h, msg, wp, lp);
            // lp is null when the query concerns no particular message, so it is tested before
            // use.
            const auto* m = reinterpret_cast<const MSG*>(lp);
            if (m != nullptr && m->message == WM_KEYDOWN &&
                (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
                return code | DLGC_WANTMESSAGE;
            return code;
        }
        case WM_KEYDOWN:
            // Shift+Insert pastes without a WM_PASTE of its own in some edit controls.
            if (wp == VK_INSERT && GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) >= 0) {
                SendMessageW(h, WM_PASTE, 0, 0);
                return 0;
            }
            break;
        case WM_PASTE:  // the context menu's Paste, Shift+Insert, a program's WM_PASTE
            if (const auto c = control_of(GetDlgCtrlID(h)); c && self->form_ != nullptr) {
                self->paste(h, *c);
                return 0;
            }
            break;
        case WM_CHAR: {
            const auto c = control_of(GetDlgCtrlID(h));
            if (c && self->form_ != nullptr) {
                // The handler may change code in place, and 0 means the character is swallowed.
                // Going back through uint16_t prevents sign extension: 0xFFFD becomes -3 as
                // int16_t and returns as 0xFFFD, not as a huge WPARAM.
                auto code = static_cast<std::int16_t>(static_cast<std::uint16_t>(wp));
                self->form_->key_press(*c, code);
                if (code == 0) return 0;
                wp = static_cast<std::uint16_t>(code);
            }
            break;
        }
        // The last message the control gets, so the subclass is taken off here and the message
        // still goes down the chain.
        case WM_NCDESTROY:
            RemoveWindowSubclass(h, &edit_proc, 1);
            break;
        default:
            break;
    }
    return DefSubclassProc(h, msg, wp, lp);
}

// The clipboard's text, filtered as typed characters are, replaces the selection.
void Win32View::paste(HWND edit, Control c) {
    Text text;
    // If the clipboard can't be opened or holds no Unicode text, text stays empty and the handler
    // is still called with it.
    if (OpenClipboard(edit)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const char16_t*>(GlobalLock(data))) {
                text = chars;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    // Called after the clipboard is closed, so other programs aren't kept from it while the
    // handler runs. The handler filters text in place; if nothing is left, the selection stays as
    // it was. EM_REPLACESEL sends no WM_CHAR, so the result isn't filtered twice, and TRUE lets
    // the user undo it.
    form_->paste(c, text);
    if (!text.empty()) SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(w(text)));
}

// A disabled edit box greys its text whatever colour it is given, and the progress character has
// no glyph: the strip is drawn here, each character a filled cell in the strip's text colour,
// about a digit apart. When they overflow, the newest ones stay in view.
void Win32View::paint_strip(HWND strip, HDC dc) {
    const ControlSpec& s = control_spec(Control::Progress_1);
    RECT r{};
    GetClientRect(strip, &r);
    FillRect(dc, &r, brush(s.back.rgb));
    const int n = GetWindowTextLengthW(strip);
    if (n <= 0) return;
    const HGDIOBJ old = SelectObject(dc, fonts_[static_cast<std::size_t>(Control::Progress_1)]);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    INT pitch = 0;
    GetCharWidth32W(dc, L'0', L'0', &pitch);
    SelectObject(dc, old);
    // The minimum also covers a failed width query, which leaves pitch at 0, and keeps the
    // division by pitch below valid.
    pitch = std::max(pitch, 3);
    const int width = std::max(pitch * 2 / 3, 2);
    const int height = std::max(static_cast<int>(tm.tmHeight) * 2 / 3, 2);
    const int margin = LOWORD(SendMessageW(strip, EM_GETMARGINS, 0, 0)) + 1;
    const int room = r.right - 2 * margin;
    // Computed in 64 bits because a long text times the pitch could overflow an int.
    const long long need = static_cast<long long>(n - 1) * pitch + width;
    // The first cell's place; left of the box when the newest ones push it out.
    const long long first = need > room ? margin + room - need : margin;
    const int top = (r.bottom - height) / 2;
    // Starts at the first cell that can touch the box. With first = -21 and pitch 6 that is cell
    // 3, at x = -3; cell 2 would end at -5. It also keeps x small enough for the cast to int.
    for (long long i = first < 0 ? -first / pitch : 0; i < n; ++i) {
        const auto x = static_cast<int>(first + i * pitch);
        const RECT cell{x, top, x + width, top + height};
        FillRect(dc, &cell, brush(s.fore.rgb));
    }
}

LRESULT CALLBACK Win32View::strip_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                       DWORD_PTR data) {
    auto* self = reinterpret_cast<Win32View*>(data);
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;  // painted whole below
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint validate the region; without them Windows would keep sending
            // WM_PAINT. WM_PRINTCLIENT below brings its own DC and needs neither.
            HDC dc = BeginPaint(h, &ps);
            self->paint_strip(h, dc);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            self->paint_strip(h, reinterpret_cast<HDC>(wp));
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(h, &strip_proc, 2);
            break;
        default:
            break;
    }
    return DefSubclassProc(h, msg, wp, lp);
}

Text Win32View::text(Control c) const {
    HWND h = control(c);
    const int n = GetWindowTextLengthW(h);
    if (n <= 0) return {};
    // One extra place holds the terminator GetWindowTextW writes. The buffer is then cut to the
    // count really copied, since the reported length may be larger than the text.
    std::wstring buf(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(h, buf.data(), n + 1);
    buf.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return Text(buf.begin(), buf.end());
}

void Win32View::set_text(Control c, const Text& text) {
    SetWindowTextW(control(c), w(text));
}

void Win32View::append_text(Control c, TextView more) {
    const HWND h = control(c);
    const int end = GetWindowTextLengthW(h);
    // An empty selection at the end turns the replacement below into an insertion there, without
    // rewriting the existing text. It passes by the digit filter, which sees only typed and pasted
    // text.
    SendMessageW(h, EM_SETSEL, end, end);
    // The copy supplies the terminating null that EM_REPLACESEL needs and a view doesn't promise.
    const std::wstring added(more.begin(), more.end());
    SendMessageW(h, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
}

int Win32View::value(Control c) const {
    return SendMessageW(control(c), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void Win32View::set_value(Control c, int v) {
    // BM_SETCHECK sends no BN_CLICKED, so setting a box from code doesn't run its click handler.
    SendMessageW(control(c), BM_SETCHECK, v != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32View::beep() {
    MessageBeep(MB_OK);
}

void Win32View::message(const Text& text) {
    // A message can still be shown after close(): the box then has no owner instead of a dead
    // handle.
    HWND owner = window_ != nullptr && IsWindow(window_) ? window_ : nullptr;
    MessageBoxW(owner, w(text), w(kForm.caption), MB_OK);
}

std::optional<Text> Win32View::browse_folder(const Text& start) {
    return browse_folder_dialog(GetActiveWindow(), start);
}

// May be called from inside a click handler: the view object outlives its window, and run() stops
// once the current message returns. A repeated call finds no window and does nothing more.
void Win32View::close() {
    closed_ = true;
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

void Win32View::repaint() {
    // Paint only: no input is taken while a handler runs.
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    MSG msg;
    // Takes only paint messages, leaving keys and clicks queued for run(). The limit of 256
    // matters because WM_PAINT stays pending until its window validates itself, so one that never
    // does would loop forever.
    for (int i = 0; i < 256 && PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
        DispatchMessageW(&msg);
}

int run_window(int, char**, Host& host, ReportSources sources) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    Win32View view;
    if (view.window() == nullptr) return 1;
    // Declared after view, so it is destroyed first and the view it works on outlives it. It is
    // attached before the window is shown, so the first key or click already finds its handler.
    Форма1 form(view, host, std::move(sources));
    view.attach(form);
    view.show();
    return view.run();
}

}  // namespace kadmar
