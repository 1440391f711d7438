/*
 * Checks the form's rules with fakes in place of a real window. The control table is read
 * directly; for the rest, a case hands a fake view and host to a Форма1 and calls key_press(),
 * paste() or click() on it. The outcome is read from the argument, which those filters change in
 * place, and from the fake view's counters of beeps, closes and folder questions. Empty sources do
 * wherever no report runs; the handler test needs fixed ones and counts socket startups.
 */
#include "ui/form.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"
#include "tests/support/sources.h"
#include "ui/handlers.h"

namespace kadmar {
namespace {

using enum Control;

TEST(Form, FocusVisitsTheBoxesInTabOrderSkippingLabelsAndTheStrip) {
    const std::vector<Control> expected{КПП,       IP,        IP_END,  Проверка2, ADRR,
                                        Текст1,    Проверка1, ИНН,     Тел,       Проверка3,
                                        Комманда2, Комманда1, To_Rotin};
    const auto order = focus_order();
    EXPECT_EQ(std::vector<Control>(order.begin(), order.end()), expected);
    EXPECT_EQ(order.front(), kInitialFocus);
}

TEST(Form, TabIndicesAreOneSequenceAndEveryControlLiesInTheWindow) {
    std::vector<bool> seen(kControlCount);
    for (const ControlSpec& c : controls()) {
        // This one is an ASSERT because the index is used as a subscript of `seen` on the next
        // line. With a flag per control, no index out of range and none met twice, the indices
        // leave no gaps.
        ASSERT_LT(c.tab_index, static_cast<int>(kControlCount));
        EXPECT_FALSE(seen[static_cast<std::size_t>(c.tab_index)]) << test::utf8(c.name);
        seen[static_cast<std::size_t>(c.tab_index)] = true;
        EXPECT_LE(c.left + c.width, kForm.client_width) << test::utf8(c.name);
        EXPECT_LE(c.top + c.height, kForm.client_height) << test::utf8(c.name);
    }
    // The table is in twips, 15 to a pixel: 9420 / 15 = 628 and 8040 / 15 = 536.
    EXPECT_EQ(kForm.client_width / kTwipsPerPixel, 628);
    EXPECT_EQ(kForm.client_height / kTwipsPerPixel, 536);
}

TEST(DigitFilter, OnlyTheTenDigitsPass) {
    struct Case {
        std::int16_t code;
        bool passes;
    } cases[] = {
        {'0', true},  {'9', true},  {'5', true},
        {'/', false}, {':', false}, {8, false},
        {13, false},  {' ', false}, {'.', false},
        {'-', false}, {'a', false}, {0x0411, false},
        {22, false},                                                             // Ctrl+V
        {-1, false},  {0, false},   {static_cast<std::int16_t>(0xFF10), false},  // full-width 0
    };
    for (const auto& c : cases) {
        for (Control box : {ИНН, КПП, IP_END}) {
            test::FakeView view;
            test::FakeHost host;
            Форма1 form(view, host, {});
            // key_press() takes the code by reference and sets a refused one to 0, so it gets a
            // copy and c.code stays usable for the comparison.
            std::int16_t code = c.code;
            form.key_press(box, code);
            EXPECT_EQ(code, c.passes ? c.code : 0) << c.code;
            EXPECT_EQ(view.beeps, c.passes ? 0 : 1) << c.code;
        }
    }
}

TEST(DigitFilter, OtherBoxesTakeAnyCharacter) {
    for (Control box : {Текст1, ADRR, Тел, IP}) {
        test::FakeView view;
        test::FakeHost host;
        Форма1 form(view, host, {});
        for (std::int16_t code : {std::int16_t{'a'}, std::int16_t{'.'}, std::int16_t{8}}) {
            std::int16_t c = code;
            form.key_press(box, c);
            EXPECT_EQ(c, code);
        }
        EXPECT_EQ(view.beeps, 0);
    }
}

TEST(DigitFilter, PasteKeepsTheDigitsAndBeepsOnceWhenAnythingIsDropped) {
    struct Case {
        Text pasted, kept;
        int beeps;
    } cases[] = {
        {u"7701", u"7701", 0},
        {u"77ab", u"77", 1},
        {u"1 2.3-4\r\n5", u"12345", 1},
        {u"Я", u"", 1},
        {u"12\u00e9\u00e4", u"12", 1},
        {u"\uff11\uff12", u"", 1},  // full-width digits are no digits
        {u"", u"", 0},
    };
    for (const auto& c : cases) {
        for (Control box : {ИНН, КПП, IP_END}) {
            test::FakeView view;
            test::FakeHost host;
            Форма1 form(view, host, {});
            Text text = c.pasted;
            form.paste(box, text);
            EXPECT_EQ(text, c.kept) << test::utf8(c.pasted);
            EXPECT_EQ(view.beeps, c.beeps) << test::utf8(c.pasted);
        }
    }
    test::FakeView view;
    test::FakeHost host;
    Форма1 form(view, host, {});
    Text any = u"ab.1 Я";
    form.paste(IP, any);
    EXPECT_EQ(any, u"ab.1 Я");
    EXPECT_EQ(view.beeps, 0);
}

TEST(Handlers, ButtonsAndScanBox) {
    test::FakeView view;
    test::FakeHost host;
    int scan_boxes = 0;
    ReportSources c = test::fixed_sources();
    // Replaced before the form is built from these sources. The count shows whether a click on
    // Проверка2 went as far as starting sockets.
    c.sockets.startup = [&] {
        ++scan_boxes;
        return SocketsStartup{true, 0x0202, 100};
    };
    Форма1 form(view, host, c);

    // click() on the fake does not toggle the box, so the test sets the tick itself. Unticked, the
    // handler starts nothing; after tick() the same click starts sockets once and ticks Проверка1.
    form.click(Проверка2);  // unticked: nothing
    EXPECT_EQ(scan_boxes, 0);
    EXPECT_FALSE(view.ticked(Проверка1));
    view.tick(Проверка2);
    form.click(Проверка2);
    EXPECT_EQ(scan_boxes, 1);
    EXPECT_TRUE(view.ticked(Проверка1));

    form.click(Комманда1);
    EXPECT_TRUE(form.ran());
    EXPECT_EQ(view.closes, 1);
    form.click(Комманда1);  // a second click while closing runs nothing
    EXPECT_EQ(view.browse_starts.size(), 1u);

    test::FakeView other;
    // A view of its own keeps these counts apart from the first form's: one close, and no folder
    // asked for.
    Форма1 quit(other, host, {});
    quit.click(Комманда2);
    EXPECT_EQ(other.closes, 1);
    EXPECT_TRUE(other.browse_starts.empty());
}

}  // namespace
}  // namespace kadmar
