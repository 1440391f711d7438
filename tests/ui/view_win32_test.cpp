/*
 * Drives the real Win32 window with messages and reads the results back from its text, styles,
 * fonts, regions and pixels. The fixture joins a real view and form to a fake host, so file output
 * and the folder answer stay in memory. Mouse and character input is mostly sent straight to a
 * control and has taken effect when the call returns. Keyboard navigation goes through
 * IsDialogMessageW, as it would in a message loop. Posted messages are used where a test is about
 * the queue itself.
 */
#include "ui/view_win32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"
#include "tests/support/sources.h"
#include "tests/support/win32_dialogs.h"

namespace kadmar {
namespace {

using enum Control;

// The cast works because wchar_t is 16 bits wide on Windows, like char16_t. The result shares the
// caller's storage and lives no longer than it.
const wchar_t* w(const char16_t* t) {
    return reinterpret_cast<const wchar_t*>(t);
}

// The real window with the beep counted and, unless a test wants the real box, the messages
// recorded; the folder dialog answers at once.
class TestView : public Win32View {
  public:
    void beep() override { ++beeps; }
    // A real box would hold up the click that caused it until somebody dismissed it, so by default
    // the text is stored and the handler carries on at once.
    void message(const Text& t) override {
        if (real_messages)
            Win32View::message(t);
        else
            messages.push_back(t);
    }
    std::optional<Text> browse_folder(const Text&) override { return chosen; }

    int beeps = 0;
    bool real_messages = false;
    std::vector<Text> messages;
    // Empty until a test sets it. It must be set before the click that asks for a folder, because
    // browse_folder hands it back without waiting.
    std::optional<Text> chosen;
};

struct Fixture : ::testing::Test {
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can use the window
        // handle without checking it again.
        ASSERT_NE(view.window(), nullptr);
        view.attach(form);
    }
    std::wstring class_of(Control c) const {
        // Zero-filled, so a failed call yields an empty string and the class comparison fails
        // cleanly.
        wchar_t buf[64] = {};
        GetClassNameW(view.control(c), buf, 64);
        return buf;
    }
    LONG style(Control c) const { return GetWindowLongW(view.control(c), GWL_STYLE); }
    // What the window answers to a control's WM_CTLCOLOR* message: brush, text and back colour.
    struct Paint {
        // The brush member is the colour inside the returned brush, not a handle.
        COLORREF brush, text, back;
    };
    // Plays the part of a control asking its parent for colours. The memory DC is first loaded
    // with two unlikely colours, so a value that still reads 1,2,3 or 4,5,6 afterwards is one the
    // window did not set.
    Paint paint(Control c) {
        HDC dc = CreateCompatibleDC(nullptr);
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkColor(dc, RGB(4, 5, 6));
        // Windows sends WM_CTLCOLOREDIT only for an enabled edit box. A disabled one asks with
        // WM_CTLCOLORSTATIC, as labels do, so the message has to be picked from both the kind and
        // the enabled flag.
        const bool edit = control_spec(c).kind == Kind::TextBox && control_spec(c).enabled;
        const auto r =
            SendMessageW(view.window(), edit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                         reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(view.control(c)));
        LOGBRUSH lb{};
        GetObjectW(reinterpret_cast<HBRUSH>(r), sizeof lb, &lb);
        Paint p{lb.lbColor, GetTextColor(dc), GetBkColor(dc)};
        DeleteDC(dc);
        return p;
    }
    // Goes directly to the control's window procedure, with no key-down, translation or dialog
    // handling before it. The effect is complete on return.
    void type(Control c, wchar_t ch) { SendMessageW(view.control(c), WM_CHAR, ch, 1); }
    // The clipboard has to be closed again before a paste, since the edit control opens it for
    // itself. A failed assertion leaves only this helper; the calling test goes on.
    void set_clipboard(const wchar_t* text) {
        ASSERT_TRUE(OpenClipboard(view.window()));
        EmptyClipboard();
        // The terminating null is part of the data: "77ab" takes (4 + 1) * 2 = 10 bytes.
        const std::size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(g), text, bytes);
        GlobalUnlock(g);
        // On success the system owns the memory, so it is not freed here.
        SetClipboardData(CF_UNICODETEXT, g);
        CloseClipboard();
    }
    // A key as the message loop delivers it, with Shift held or not.
    void key(Control c, WPARAM vk, bool shift) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        const BYTE was = keys[VK_SHIFT];
        // The high bit of an entry means the key is down. The edit control looks Shift up in this
        // thread state, not in the message, so it must be set before the key is dispatched.
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        MSG down{view.control(c), WM_KEYDOWN, vk, 1, 0, {}};
        TranslateMessage(&down);
        DispatchMessageW(&down);
        MSG m;
        // TranslateMessage posts any character it makes instead of delivering it, so it is fetched
        // here while Shift still has the wanted state. Insert makes none and the loop ends at
        // once; the bound of 16 stops a control that keeps posting.
        for (int i = 0; i < 16 && PeekMessageW(&m, view.control(c), WM_CHAR, WM_CHAR, PM_REMOVE);
             ++i)
            DispatchMessageW(&m);
        // Puts Shift back, so the next key does not inherit it.
        keys[VK_SHIFT] = was;
        SetKeyboardState(keys);
    }

    // The order of these members matters: form is built from view and host, so both must be
    // declared before it, and it is destroyed before them.
    TestView view;
    test::FakeHost host;
    Форма1 form{view, host, test::fixed_sources()};
};

using Win32ViewTest = Fixture;

TEST_F(Win32ViewTest, BorderlessToolWindowOfTheFormsSize) {
    const LONG st = GetWindowLongW(view.window(), GWL_STYLE);
    const LONG ex = GetWindowLongW(view.window(), GWL_EXSTYLE);
    EXPECT_TRUE(st & WS_POPUP);
    EXPECT_FALSE(st & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_BORDER));
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);  // no taskbar button
    EXPECT_FALSE(ex & WS_EX_APPWINDOW);
    RECT client{}, outer{};
    GetClientRect(view.window(), &client);
    GetWindowRect(view.window(), &outer);
    // At 96 DPI the table's units come to 15 per pixel: 9420 / 15 = 628 and 8040 / 15 = 536, the
    // literal sizes checked below.
    EXPECT_EQ(client.right, view.pixels(9420));
    EXPECT_EQ(client.bottom, view.pixels(8040));
    EXPECT_EQ(outer.right - outer.left, client.right);  // no frame around the client area
    wchar_t caption[32] = {};
    GetWindowTextW(view.window(), caption, 32);
    EXPECT_STREQ(caption, L"Ka_dmar");
    if (view.dpi() == 96) {
        EXPECT_EQ(client.right, 628);
        EXPECT_EQ(client.bottom, 536);
    }
}

TEST_F(Win32ViewTest, RegionIsTheEllipseInscribedIn600By500) {
    // GetWindowRgn copies into a region that already exists, so an empty one is made first. The
    // copy belongs to the test and is deleted at its end.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(view.window(), rgn), ERROR);
    // The points below are written for 96 DPI and scaled to the screen's.
    auto px = [&](int v) { return MulDiv(v, view.dpi(), 96); };
    RECT box{};
    GetRgnBox(rgn, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    // The ellipse's last row and column may or may not be part of its region.
    EXPECT_NEAR(box.right, px(600), 1);
    EXPECT_NEAR(box.bottom, px(500), 1);
    // With centre (300, 250) and half-axes 300 and 250, (5, 250) is 295 from the centre and so
    // inside. For (2, 2) the sum is (298/300)² + (248/250)², about 1.97; above 1 means outside,
    // though the point is within the bounding box.
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {
        {300, 250, true},
        {5, 250, true},
        {300, 5, true},
        {595, 250, true},
        {2, 2, false},
        {597, 2, false},
        {2, 497, false},
        {597, 497, false},
        {610, 250, false},  // the band cut
                            // off on the
                            // right
        {300, 520, false},  // and at the bottom
    };
    for (const auto& c : cases)
        EXPECT_EQ(PtInRegion(rgn, px(c.x), px(c.y)) != 0, c.inside) << c.x << "," << c.y;
    DeleteObject(rgn);
}

TEST_F(Win32ViewTest, ControlsFollowTheTable) {
    for (const ControlSpec& s : controls()) {
        SCOPED_TRACE(test::utf8(s.name));
        const Control c = s.id;
        const HWND h = view.control(c);
        ASSERT_NE(h, nullptr);
        const wchar_t* cls = s.kind == Kind::Label     ? L"Static"
                             : s.kind == Kind::TextBox ? L"Edit"
                                                       : L"Button";
        // Window class names ignore case, so the comparison does too.
        EXPECT_EQ(_wcsicmp(class_of(c).c_str(), cls), 0);
        EXPECT_EQ(view.text(c), Text(s.caption));
        RECT r{};
        GetWindowRect(h, &r);
        // GetWindowRect gives screen coordinates, while the table places controls relative to the
        // client area. The rectangle is converted as two points.
        MapWindowPoints(nullptr, view.window(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, view.pixels(s.left));
        EXPECT_EQ(r.top, view.pixels(s.top));
        EXPECT_EQ(r.right - r.left, view.pixels(s.width));
        EXPECT_EQ(r.bottom - r.top, view.pixels(s.height));
        EXPECT_EQ(IsWindowEnabled(h) != 0, s.enabled);
        const LONG st = style(c);
        switch (s.kind) {
            case Kind::Label:
                // A static control's type is a number in the low bits, not a set of flags, so it
                // is masked out and compared whole. The same holds for the button types below.
                EXPECT_EQ((st & SS_TYPEMASK) == SS_CENTER, s.align == Align::Center);
                EXPECT_EQ((st & WS_BORDER) != 0, s.frame);
                EXPECT_FALSE(st & WS_TABSTOP);
                break;
            case Kind::TextBox:
                EXPECT_EQ((st & ES_CENTER) != 0, s.align == Align::Center);
                EXPECT_FALSE(st & ES_MULTILINE);
                EXPECT_EQ((st & WS_TABSTOP) != 0, s.enabled);
                EXPECT_GE(SendMessageW(h, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
                break;
            case Kind::CheckBox:
                // The automatic style lets the control flip its own tick on a click, which the
                // form's click handler relies on.
                EXPECT_EQ(st & BS_TYPEMASK, BS_AUTOCHECKBOX);
                EXPECT_EQ(view.value(c), 0);
                break;
            case Kind::Button:
                EXPECT_EQ(st & BS_TYPEMASK, BS_PUSHBUTTON);
                break;
        }
        // Every font is MS Sans Serif, Cyrillic; the window's default is 8 pt.
        LOGFONTW lf{};
        ASSERT_NE(
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf),
            0);
        const FontSpec f = s.font.value_or(FontSpec{8, false});
        EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif");
        EXPECT_EQ(lf.lfCharSet, 204);
        EXPECT_EQ(lf.lfWeight, f.bold ? 700 : 400);
        // A negative height asks for the height of the characters without the internal leading.
        // For 8 pt at 96 DPI: 8 * 96 / 72 = 10.67, rounded to 11, so -11.
        EXPECT_EQ(lf.lfHeight, -std::lround(f.points * view.dpi() / 72.0));
    }
}

// Uses literal heights, whereas the table test computes them from the control's own spec. A wrong
// point size in the table would pass there and fail here.
TEST_F(Win32ViewTest, FontHeightsAt96Dpi) {
    if (view.dpi() != 96) GTEST_SKIP() << "screen is " << view.dpi() << " DPI";
    struct Case {
        Control c;
        LONG height;
    } cases[] = {{Метка1, -16}, {ИНН, -13}, {Комманда1, -18}, {IP, -16}, {Метка2, -11}};
    for (const auto& c : cases) {
        LOGFONTW lf{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(view.control(c.c), WM_GETFONT, 0, 0)),
                   sizeof lf, &lf);
        EXPECT_EQ(lf.lfHeight, c.height) << test::utf8(control_spec(c.c).name);
    }
}

// Each caption, wrapped as its control wraps it, fits the part of the control that shows text,
// measured with the font the control really draws with.
TEST_F(Win32ViewTest, EveryCaptionFitsItsControl) {
    for (const ControlSpec& s : controls()) {
        if (*s.caption == u'\0') continue;
        SCOPED_TRACE(test::utf8(s.name));
        const HWND h = view.control(s.id);
        HDC dc = GetDC(h);
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
        RECT area{};
        GetClientRect(h, &area);  // a label's frame lies outside it
        // DT_CALCRECT measures without drawing. DT_NOPREFIX counts an ampersand as an ordinary
        // character.
        UINT flags = DT_CALCRECT | DT_NOPREFIX;
        switch (s.kind) {
            case Kind::Label:
                flags |=
                    DT_WORDBREAK | DT_EXPANDTABS | (s.align == Align::Center ? DT_CENTER : DT_LEFT);
                break;
            case Kind::CheckBox: {  // the box, then half a digit's width of gap
                INT digit = 0;
                GetCharWidth32W(dc, L'0', L'0', &digit);
                area.left += MulDiv(12, GetDeviceCaps(dc, LOGPIXELSX), 96) + 1 + digit / 2;
                flags |= DT_WORDBREAK;
                break;
            }
            case Kind::Button:  // inside the raised edge, on one line
                InflateRect(&area, -2, -2);
                flags |= DT_SINGLELINE | DT_CENTER;
                break;
            case Kind::TextBox:
                break;
        }
        // The width passed in is where word wrapping breaks lines, and the height grows with each
        // line. A word too long to break, or a single-line caption, widens the rectangle instead,
        // so both dimensions are checked.
        RECT need{0, 0, area.right - area.left, 0};
        DrawTextW(dc, w(s.caption), -1, &need, flags);
        // The face GDI really selected, which may differ from the one requested. It goes into the
        // failure text because a substituted font is a likely reason for a caption not fitting.
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        SelectObject(dc, old);
        ReleaseDC(h, dc);
        const std::string drawn_in = test::utf8(Text(face, face + wcslen(face)));
        EXPECT_LE(need.right - need.left, area.right - area.left) << drawn_in;
        EXPECT_LE(need.bottom - need.top, area.bottom - area.top) << drawn_in;
    }
}

TEST_F(Win32ViewTest, ColoursOfTheTable) {
    const COLORREF blue = RGB(192, 192, 255), grey = RGB(224, 224, 224);
    struct Case {
        Control c;
        COLORREF back, text;
    } cases[] = {
        {Метка1, blue, GetSysColor(COLOR_WINDOWTEXT)},
        {Метка2, grey, RGB(0, 0, 0)},
        {Метка8, grey, RGB(0, 0, 0)},
        {Проверка2, blue, RGB(1, 2, 3)},  // the toolkit's own text colour, left alone
        {Проверка1, blue, RGB(1, 2, 3)},
        {Progress_1, RGB(192, 255, 192), RGB(255, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::utf8(control_spec(c.c).name));
        const Paint p = paint(c.c);
        EXPECT_EQ(p.brush, c.back);
        EXPECT_EQ(p.back, c.back);
        // Rows that carry the seeded colour have no text colour to compare; only their background
        // is checked.
        if (c.text != RGB(1, 2, 3)) {
            EXPECT_EQ(p.text, c.text);
        }
    }
    // A default background is the toolkit's: not one of the form's colours.
    EXPECT_NE(paint(Проверка3).brush, blue);
    EXPECT_NE(paint(ИНН).brush, grey);
}

TEST_F(Win32ViewTest, DigitFilterOnTypedCharacters) {
    struct Case {
        wchar_t ch;
        bool passes;
    } cases[] = {
        {L'0', true},    {L'5', true},   {L'9', true},  {L'a', false},
        {L'Ж', false},   {L' ', false},  {L'.', false}, {L'-', false},
        {L'\b', false},  {L'\r', false}, {27, false},   {0x16, false},  // Escape, Ctrl+V
        {0xFF10, false},  // a full-width digit is no digit
    };
    // Ten of the thirteen characters are refused, so the three filtered boxes should give 30 beeps
    // in all.
    int refused = 0;
    for (const auto& c : cases) refused += c.passes ? 0 : 1;
    for (Control box : {ИНН, КПП, IP_END}) {
        for (const auto& c : cases) {
            view.set_text(box, u"12");
            // Puts the caret after the existing text, so an accepted 5 gives 125 and not 512.
            SendMessageW(view.control(box), EM_SETSEL, 2, 2);
            const int before = view.beeps;
            type(box, c.ch);
            // Refused also covers Backspace: the box keeps "12" and does not lose its last digit.
            const Text expected = c.passes ? Text(u"12") + static_cast<char16_t>(c.ch) : u"12";
            EXPECT_EQ(view.text(box), expected)
                << test::utf8(control_spec(box).name) << " " << int(c.ch);
            EXPECT_EQ(view.beeps - before, c.passes ? 0 : 1);
        }
    }
    // The other boxes take anything; IP letters and dots in particular.
    for (Control box : {Текст1, ADRR, Тел, IP}) {
        view.set_text(box, u"");
        for (wchar_t ch : {L'a', L'.', L'Ж', L'1'}) type(box, ch);
        EXPECT_EQ(view.text(box), u"a.Ж1") << test::utf8(control_spec(box).name);
    }
    // Taken after the unfiltered boxes as well, so it also proves that they added no beep.
    EXPECT_EQ(view.beeps, 3 * refused);
}

// A paste is one act: the digits stay, the rest is dropped with one beep.
TEST_F(Win32ViewTest, PasteIntoAFilteredBoxKeepsOnlyTheDigits) {
    struct Case {
        const char* name;
        const wchar_t* clipboard;
        // Takes the fixture as an argument, so the lambdas in the table need no capture and each
        // can act on whichever box the loop is at.
        std::function<void(Fixture&, Control)> paste;
        Text text;
        int beeps;
    } cases[] = {
        {"WM_PASTE, as the context menu sends it", L"77ab",
         [](Fixture& f, Control c) { SendMessageW(f.view.control(c), WM_PASTE, 0, 0); }, u"77", 1},
        {"shift+insert", L"4x2", [](Fixture& f, Control c) { f.key(c, VK_INSERT, true); }, u"42",
         1},
        {"digits only", L"7701",
         [](Fixture& f, Control c) { SendMessageW(f.view.control(c), WM_PASTE, 0, 0); }, u"7701",
         0},
        {"replaces the selection", L"9 9",
         [](Fixture& f, Control c) {
             // Only the "2" of "123" is selected. "9 9" loses its space, the remaining 99 takes
             // the place of the 2, and the box reads 1993.
             f.view.set_text(c, u"123");
             SendMessageW(f.view.control(c), EM_SETSEL, 1, 2);
             f.key(c, VK_INSERT, true);
         },
         u"1993", 1},
        {"ctrl+v is a refused character", L"99", [](Fixture& f, Control c) { f.type(c, 0x16); },
         u"", 1},
        {"insert alone pastes nothing", L"99",
         [](Fixture& f, Control c) { f.key(c, VK_INSERT, false); }, u"", 0},
    };
    for (const auto& c : cases) {
        for (Control box : {ИНН, КПП, IP_END}) {
            SCOPED_TRACE(std::string(c.name) + " in " + test::utf8(control_spec(box).name));
            view.set_text(box, u"");
            // Filled anew for every box, so no round depends on what an earlier one left behind.
            set_clipboard(c.clipboard);
            const int before = view.beeps;
            c.paste(*this, box);
            EXPECT_EQ(test::utf8(view.text(box)), test::utf8(c.text));
            EXPECT_EQ(view.beeps - before, c.beeps);
        }
    }
    // A box without the filter keeps letters and dots from a paste.
    set_clipboard(L"ab.1");
    SendMessageW(view.control(IP), WM_PASTE, 0, 0);
    EXPECT_EQ(view.text(IP), u"ab.1");
}

TEST_F(Win32ViewTest, EnterInAFilteredBoxIsARefusedCharacterNotADialogKey) {
    view.show();
    SetFocus(view.control(ИНН));
    MSG down{view.control(ИНН), WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {}};
    // The dialog code would normally take Enter for a default button. Here the key must reach the
    // edit box, be translated to a character and then be refused by the digit filter.
    EXPECT_TRUE(IsDialogMessageW(view.window(), &down));
    MSG m;
    // That character is still waiting in the queue, so the beep comes only once it is dispatched.
    for (int i = 0; i < 16 && PeekMessageW(&m, view.control(ИНН), WM_CHAR, WM_CHAR, PM_REMOVE); ++i)
        DispatchMessageW(&m);
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(view.text(ИНН), u"");
}

TEST_F(Win32ViewTest, FocusStartsInКППAndTabFollowsTheTabIndices) {
    view.show();
    ASSERT_EQ(GetFocus(), view.control(КПП));
    // One full round of thirteen stops, ending on the box it began with, so a missing or an extra
    // stop shows up as well as a wrong order.
    const Control expected[] = {IP,  IP_END,    Проверка2, ADRR,      Текст1,   Проверка1, ИНН,
                                Тел, Проверка3, Комманда2, Комманда1, To_Rotin, КПП};
    for (Control next : expected) {
        // Addressed to whatever has the focus now, so each step starts where the last one ended.
        // The assertion stops the walk as soon as a Tab is not handled.
        MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 0x000F0001, 0, {}};
        ASSERT_TRUE(IsDialogMessageW(view.window(), &tab));
        EXPECT_EQ(GetFocus(), view.control(next)) << test::utf8(control_spec(next).name);
    }
}

// As the Linux window does: Return on a focused button presses it.
TEST_F(Win32ViewTest, ReturnPressesAFocusedButton) {
    for (Control button : {Комманда2, Комманда1}) {
        // Pressing either button destroys the window, so each needs a view and form of its own.
        TestView fresh;
        Форма1 f{fresh, host, test::fixed_sources()};
        fresh.attach(f);
        // Gives the save button a folder, so its handler can run through to closing the window.
        fresh.chosen = u"C:\\out";
        fresh.show();
        // Tab to the button, as a user would, then Return.
        while (GetFocus() != fresh.control(button)) {
            MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 0x000F0001, 0, {}};
            ASSERT_TRUE(IsDialogMessageW(fresh.window(), &tab));
        }
        MSG ret{GetFocus(), WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {}};
        EXPECT_TRUE(IsDialogMessageW(fresh.window(), &ret));
        EXPECT_FALSE(IsWindow(fresh.window())) << test::utf8(control_spec(button).name);
    }
}

TEST_F(Win32ViewTest, CheckBoxClickComesAfterItsTick) {
    SendMessageW(view.control(Проверка2), BM_CLICK, 0, 0);
    // The second click below clears this box but leaves Проверка1 ticked: the handler's effect
    // goes one way only.
    EXPECT_EQ(view.value(Проверка2), 1);
    EXPECT_EQ(view.value(Проверка1), 1);  // the handler saw the box ticked
    SendMessageW(view.control(Проверка2), BM_CLICK, 0, 0);
    EXPECT_EQ(view.value(Проверка2), 0);
    EXPECT_EQ(view.value(Проверка1), 1);
    view.set_value(Проверка3, 1);
    EXPECT_EQ(SendMessageW(view.control(Проверка3), BM_GETCHECK, 0, 0), BST_CHECKED);
}

// What the strip shows on the screen: read back from the window's own pixels.
TEST_F(Win32ViewTest, ProgressStripPaintsOneFilledRedCellPerCharacter) {
    // The pixels are copied from the screen, so the window has to be visible first.
    view.show();
    const HWND strip = view.control(Progress_1);
    RECT r{};
    GetClientRect(strip, &r);
    const int w = r.right, h = r.bottom;
    struct Run {
        int from, to;  // columns, inclusive
    };
    // Copies the strip into px, row by row from the top, and returns the stretches of pure red
    // along its middle row. Red in columns 3, 4, 5, 8 and 9 would give two runs, 3 to 5 and 8 to
    // 9.
    auto red_runs = [&](std::vector<COLORREF>& px) {
        BITMAPINFO bi{};
        // The negative height makes the bitmap top-down, so pixel (x, y) is at y * w + x with row
        // 0 at the top.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC screen = GetDC(strip);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        // GDI may hold drawing calls back in a batch. They must be finished before the bitmap's
        // memory is read directly.
        GdiFlush();
        px.resize(static_cast<std::size_t>(w * h));
        // A 32-bit bitmap pixel has red in bits 16 to 23, while a COLORREF has it in the lowest
        // byte, so the channels are taken apart and repacked.
        const auto* p = static_cast<const std::uint32_t*>(bits);
        for (int i = 0; i < w * h; ++i)
            px[i] = RGB((p[i] >> 16) & 255, (p[i] >> 8) & 255, p[i] & 255);
        // The bitmap has to leave the DC before it can be deleted.
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        ReleaseDC(strip, screen);
        std::vector<Run> runs;
        const int mid = h / 2;
        for (int x = 0; x < w; ++x) {
            if (px[mid * w + x] != RGB(255, 0, 0)) continue;
            if (!runs.empty() && runs.back().to == x - 1)
                runs.back().to = x;
            else
                runs.push_back({x, x});
        }
        return runs;
    };
    struct Case {
        int cells;
    } cases[] = {{0}, {1}, {5}, {20}, {254}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        view.set_text(Progress_1, Text(static_cast<std::size_t>(c.cells), u'\x04'));
        // RDW_UPDATENOW paints before the call returns, so the pixels read next belong to this
        // case and not to the one before.
        RedrawWindow(strip, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        std::vector<COLORREF> px;
        const std::vector<Run> runs = red_runs(px);
        // Row 1, column 1: just inside the corner.
        EXPECT_EQ(px[w + 1], RGB(192, 255, 192));  // the strip's green around the cells
        if (c.cells <= 20) {
            ASSERT_EQ(runs.size(), static_cast<std::size_t>(c.cells));
        } else {  // full: the newest cells fill it to its right end
            ASSERT_GE(runs.size(), 20u);
            // Within three cell widths of the edge counts as full. With cells 4 pixels wide, the
            // last must end beyond w - 12 and the first must start before column 12.
            EXPECT_GT(runs.back().to, w - (runs.back().to - runs.back().from + 1) * 3);
            EXPECT_LT(runs.front().from, (runs.front().to - runs.front().from + 1) * 3);
        }
        for (const Run& run : runs) {
            // A cell one pixel wide would pass the fill check below without showing that it is
            // filled.
            EXPECT_GE(run.to - run.from + 1, 2);
            // Filled, not an outline: red from a few rows above the middle to a few below.
            for (int y = h / 2 - 3; y <= h / 2 + 3; ++y)
                for (int x = run.from; x <= run.to; ++x)
                    ASSERT_EQ(px[y * w + x], RGB(255, 0, 0)) << x << "," << y;
        }
    }
    EXPECT_FALSE(IsWindowEnabled(strip));  // still takes no input
}

TEST_F(Win32ViewTest, AppendedTextJoinsWhatTheBoxHoldsPastTheEditsOwnLimit) {
    // An edit box takes 30000 characters unless told otherwise; a scan appends one per address.
    view.set_text(Progress_1, Text(5, u'\x04'));
    // Together with the five already there this makes 30005, so text cut at the default limit
    // would fail the comparison.
    view.append_text(Progress_1, Text(30000, u'\x04'));
    EXPECT_EQ(view.text(Progress_1), Text(30005, u'\x04'));
    view.set_text(IP, u"10.0.");
    view.append_text(IP, u"1");
    EXPECT_EQ(view.text(IP), u"10.0.1");
}

TEST_F(Win32ViewTest, ProgressStripShowsItsCharactersWhileDisabled) {
    const Text strip(5, u'\x04');
    view.set_text(Progress_1, strip);
    EXPECT_EQ(view.text(Progress_1), strip);
    EXPECT_FALSE(IsWindowEnabled(view.control(Progress_1)));
}

TEST_F(Win32ViewTest, RepaintTakesNoInput) {
    view.show();
    // Posted, not sent, so it is still waiting when repaint runs. A repaint that pumped the whole
    // queue would deliver it and put the x into the box too early.
    PostMessageW(view.control(Тел), WM_CHAR, L'x', 1);
    view.repaint();
    EXPECT_EQ(view.text(Тел), u"");
    MSG m;
    // Finding it still queued shows that the repaint did not discard it either; dispatching it
    // then types the x as usual.
    ASSERT_TRUE(PeekMessageW(&m, view.control(Тел), WM_CHAR, WM_CHAR, PM_REMOVE));
    DispatchMessageW(&m);
    EXPECT_EQ(view.text(Тел), u"x");
}

TEST_F(Win32ViewTest, SaveWritesTheReportAndClosesTheWindow) {
    host.separator = u'\\';
    view.chosen = u"C:\\reports";
    view.set_text(ИНН, u"7701");
    view.set_value(Проверка1, 1);
    // The click is sent, so the whole save, including the message and the closing of the window,
    // is over when this returns.
    SendMessageW(view.control(Комманда1), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(view.window()));
    // Indexing creates an empty entry if no file was written under that path, so the search below
    // then fails instead of reading something invalid.
    const Text& report = host.files[u"C:\\reports\\Informations.txt"];
    EXPECT_NE(report.find(u"\r\n ИНН: 7701\r\n"), Text::npos);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], u"Создан файл C:\\reports\\Informations.txt");
}

// The window's boxes in the original order: where the report cannot be written, each line's
// box as its line is reached (the first before the scan has drawn any progress), nothing
// written; a failure only the final write meets (a full disk) gives every box after the scan.
// Then the existence box, last.
TEST(Win32View, WriteBoxesComeInTheOrderOfTheLines) {
    struct FullDisk : test::FakeHost {
        // Every write fails whatever the path, so the folder itself gives no earlier sign of
        // trouble.
        Written append(const Text&, std::string_view) override {
            return {false, u"There is not enough space on the disk"};
        }
    };
    // Each box with the scan's progress as the window showed it then.
    struct Boxes : TestView {
        // Replaces the recording in TestView, so its messages list stays empty. The progress
        // length is read while the box would be open, which places each message before or after
        // the scan.
        void message(const Text& t) override { boxes.emplace_back(t, text(Progress_1).size()); }
        std::vector<std::pair<Text, std::size_t>> boxes;
    };
    const struct Case {
        const char* what;
        const char16_t* folder;
        bool full_disk;
        bool first_box_before_the_scan;
    } cases[] = {
        {"a folder that cannot be written", u"R:\\x", false, true},
        {"a full disk at the final write", u"C:\\out", true, false},
    };
    for (const auto& c : cases) {
        FullDisk full;
        test::FakeHost plain;
        test::FakeHost& host = c.full_disk ? full : plain;
        host.separator = u'\\';
        // Set for both cases, but only the R: folder matches it.
        host.unwritable_prefix = u"R:\\";
        test::FakeEcho echo;
        ReportSources sources = test::fixed_sources();
        // Each echo the report asks for is a new object referring to the one echo above, so its
        // list of tried addresses covers the entire scan.
        sources.echo = [&] { return std::make_unique<test::EchoRef>(echo); };
        Boxes view;
        Форма1 form{view, host, sources};
        view.attach(form);
        view.chosen = c.folder;
        // Clicked rather than set with set_value, so that the form's own handler runs too.
        SendMessageW(view.control(Проверка2), BM_CLICK, 0, 0);
        ASSERT_EQ(view.value(Проверка2), 1) << c.what;
        // Limits the scan to three addresses. Each adds one progress character, which is where the
        // 3u values below come from.
        view.set_text(IP_END, u"3");
        SendMessageW(view.control(Комманда1), BM_CLICK, 0, 0);
        const auto& boxes = view.boxes;
        ASSERT_GT(boxes.size(), 2u) << c.what;
        EXPECT_EQ(boxes.front().first,
                  u"Запись в файл : " + Text(c.folder) + u"\\Informations.txt  не удачно")
            << c.what;
        // 0 means the first line already failed before any progress was drawn; 3 means the failure
        // came only after the last address.
        EXPECT_EQ(boxes.front().second, c.first_box_before_the_scan ? 0u : 3u) << c.what;
        EXPECT_EQ(boxes[boxes.size() - 2].second, 3u) << c.what;  // the closing rule's
        EXPECT_EQ(boxes.back().first, u"Файл создать не удалось") << c.what;
        EXPECT_EQ(echo.tried.size(), 3u) << c.what;
        EXPECT_TRUE(host.files.empty()) << c.what;
    }
}

TEST_F(Win32ViewTest, ExitClosesTheWindowAndEndsTheLoop) {
    view.show();
    // Posted so that the click is handled inside run(). If it were sent, the window would be gone
    // before the loop started.
    PostMessageW(view.control(Комманда2), BM_CLICK, 0, 0);
    EXPECT_EQ(view.run(), 0);  // returns once the window is gone
    EXPECT_FALSE(IsWindow(view.window()));
}

TEST_F(Win32ViewTest, MessageBoxIsModalWithOkAndTheProgramsCaption) {
    view.show();
    view.real_messages = true;
    // Has to be in place before message() is called, because that call does not return until the
    // box has been answered.
    test::DialogAnswer answer(L"Ka_dmar", IDOK);
    view.message(u"Файл создать не удалось");
    EXPECT_TRUE(answer.seen());
    EXPECT_TRUE(answer.has_text(L"Файл создать не удалось"));
    // The button's label depends on the language of Windows: the first spelling uses Latin
    // letters, the second Cyrillic ones that look the same.
    EXPECT_TRUE(answer.has_text(L"OK") || answer.has_text(L"ОК"));
}

}  // namespace
}  // namespace kadmar
