/*
 * Holds the form's control table as compile-time data and derives the keyboard focus order from
 * it. Each row is found by its Control value, so lookup is plain indexing, and a static_assert
 * stops the build if the row order and the enum disagree. The focus order comes from sorting the
 * rows by tab index and dropping those that can't take the focus. The accessors hand out views of
 * these constants, so nothing is built at run time and callers own nothing.
 */
#include "ui/form.h"

#include <algorithm>

namespace kadmar {
namespace {

using enum Control;
using K = Kind;
using A = Align;
// Leaves the colour to the view's toolkit. In the Qt view a check box with this back colour gets
// the button face.
constexpr Colour D = Colour::standard();
// The same value as the form's background, so controls filled with it blend into the window.
constexpr Colour Blue = Colour::fixed(kWindowBlue);
constexpr Colour Grey = Colour::fixed(kLabelGrey);
// A fixed black, unlike system_text(): the Qt view sets a fore colour only for the Fixed role.
constexpr Colour Black = Colour::fixed(kBlack);
// With no font of its own, a control takes the window's, which the Qt view sets to 8 points.
constexpr std::optional<FontSpec> Def = std::nullopt;
constexpr FontSpec F975{9.75, false};
constexpr FontSpec F12{12, false};
constexpr FontSpec F135{13.5, false};

// clang-format off
constexpr std::array<ControlSpec, kControlCount> kControls{{
 //  id          name            kind        caption                                                 left  top   width height font  back  fore  align    frame tab enabled
    {Метка1,     u"Метка1",     K::Label,    u"Сведения об организации:",                           2250, 390,  4575, 405, FontSpec{12, true}, Blue, Colour::system_text(), A::Center, false, 15, true},
    {Метка2,     u"Метка2",     K::Label,    u"Наименование статус и т. д..",                       2250, 840,  4575, 255, Def,  Grey, Black, A::Center, true,  14, true},
    {Текст1,     u"Текст1",     K::TextBox,  u"",                                                   2250, 1110, 4575, 645, Def,  D,    D,     A::Left,   false, 8,  true},
    {Метка6,     u"Метка6",     K::Label,    u"Адрес.",                                             2250, 1770, 4575, 255, Def,  Grey, Black, A::Center, true,  13, true},
    {ADRR,       u"ADRR",       K::TextBox,  u"",                                                   2250, 2040, 4575, 645, Def,  D,    D,     A::Left,   false, 7,  true},
    {Метка3,     u"Метка3",     K::Label,    u"ИНН.",                                               2250, 2700, 2265, 255, Def,  Grey, Black, A::Center, true,  17, true},
    {Метка4,     u"Метка4",     K::Label,    u"КПП.",                                               4560, 2700, 2265, 255, Def,  Grey, Black, A::Center, true,  0,  true},
    {ИНН,        u"ИНН",        K::TextBox,  u"",                                                   2250, 2970, 2265, 360, F975, D,    D,     A::Center, false, 10, true},
    {КПП,        u"КПП",        K::TextBox,  u"",                                                   4560, 2970, 2265, 360, F975, D,    D,     A::Center, false, 1,  true},
    {Комманда1,  u"Комманда1",  K::Button,   u"Сохранить",                                          450,  3150, 1635, 435, F135, D,    D,     A::Center, false, 20, true},
    {Комманда2,  u"Комманда2",  K::Button,   u"Выход",                                              6960, 3150, 1635, 435, F135, D,    D,     A::Center, false, 19, true},
    {Метка5,     u"Метка5",     K::Label,    u"Тел.",                                               2250, 3360, 4575, 255, Def,  Grey, Black, A::Center, true,  16, true},
    {Тел,        u"Тел",        K::TextBox,  u"",                                                   2250, 3630, 4575, 360, F975, D,    D,     A::Left,   false, 11, true},
    {Проверка2,  u"Проверка2",  K::CheckBox, u"Сканировать сеть. Пример старта поиска: 192.168.1.", 2250, 4020, 4575, 345, Def,  Blue, D,     A::Left,   false, 6,  true},
    {Метка7,     u"Метка7",     K::Label,    u"Стартовый IP адрес.",                                2220, 4410, 1035, 615, Def,  Grey, Black, A::Center, true,  12, true},
    {IP,         u"IP",         K::TextBox,  u"",                                                   3270, 4410, 1725, 615, F12,  D,    D,     A::Left,   false, 2,  true},
    {Метка8,     u"Метка8",     K::Label,    u"Количество адресов, например 10",                    4980, 4410, 1035, 615, Def,  Grey, Black, A::Center, true,  4,  true},
    {IP_END,     u"IP_END",     K::TextBox,  u"",                                                   6030, 4410, 825,  615, F12,  D,    D,     A::Center, false, 3,  true},
    {Progress_1, u"Progress_1", K::TextBox,  u"",                                                   2190, 5040, 4665, 420, F12,  Colour::fixed(kStripGreen), Colour::fixed(kRed), A::Left, false, 5, false},
    {Проверка3,  u"Проверка3",  K::CheckBox, u"Проверка доступых шрифтов.",                         2190, 5550, 4665, 435, F975, D,    D,     A::Left,   false, 18, true},
    {To_Rotin,   u"To_Rotin",   K::CheckBox, u"Показать текстовый файл по завершении.",             2190, 6000, 4665, 435, F975, D,    D,     A::Left,   false, 21, true},
    {Проверка1,  u"Проверка1",  K::CheckBox, u"Сообщить о создании файла сведений.",                2190, 6450, 4665, 465, F975, Blue, D,     A::Left,   false, 9,  true},
}};
// clang-format on

constexpr bool takes_focus(const ControlSpec& c) {
    // Reads the table's enabled flag, not a widget's current state. Progress_1 is a text box but
    // is disabled here, so it is left out.
    return c.kind != Kind::Label && c.enabled;
}

// Tab index 0 is a label and is skipped, 1 to 3 give КПП, IP, IP_END, 4 and 5 are skipped, and 6
// gives Проверка2.
constexpr auto kFocusOrder = [] {
    std::array<const ControlSpec*, kControlCount> by_tab{};
    // Places each row in the slot of its tab index, which sorts them in one pass. The indices must
    // be exactly 0 to kControlCount - 1 without repeats: a repeat would leave another slot null,
    // and reading it below fails the build.
    for (const auto& c : kControls) by_tab[static_cast<std::size_t>(c.tab_index)] = &c;
    // Must equal the number of rows that pass takes_focus: seven text boxes, four check boxes and
    // two buttons. One row more fails the build, but one fewer compiles and leaves a trailing
    // zero, which is Метка1.
    std::array<Control, 13> order{};
    std::size_t n = 0;
    for (const auto* c : by_tab)
        if (takes_focus(*c)) order[n++] = c->id;
    return order;
}();

static_assert(
    [] {
        // Also catches a Control added without a row: the array's missing last row is zero-filled,
        // so its id is 0 and differs from its index.
        for (std::size_t i = 0; i < kControlCount; ++i)
            if (static_cast<std::size_t>(kControls[i].id) != i) return false;
        return true;
    }(),
    "the table is indexed by Control");

}  // namespace

// Rows come in Control order, not tab order. Sizes stay in twips; the Qt view divides by 15, so a
// width of 4575 becomes 305 pixels.
std::span<const ControlSpec, kControlCount> controls() {
    return kControls;
}
const ControlSpec& control_spec(Control c) {
    // There is no range check, so c must be a real control's value, below kControlCount.
    return kControls[static_cast<std::size_t>(c)];
}
std::span<const Control> focus_order() {
    // The Qt view links each neighbouring pair of this list to set its tab order.
    return kFocusOrder;
}

}  // namespace kadmar
