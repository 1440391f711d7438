/*
 * Drives the real Qt window with synthetic key, mouse, input-method and clipboard events, and
 * compares what it shows and writes with the control table and with fixed expectations. Its host,
 * report sources, beeper, message box and folder dialog are replaced by fakes, so a saved report
 * lands in the fake host's file map and boxes and beeps are merely recorded. Most tests build a
 * fresh window for each case; those that need it exposed or focused open it first. The language
 * test keeps the real dialogs, and has to arm a timer that closes each one before opening it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>

#include "folder/qt_folder_dialog.h"
#include "tests/net/net_fakes.h"
#include "tests/support/fakes.h"
#include "tests/support/sources.h"
#include "ui/view_linux.h"

namespace kadmar {
namespace {

using enum Control;

// Members are built in the order they are declared and destroyed in reverse, so the host, the
// messages and the beep count exist before the view and outlive it. Keep the view last.
struct Window {
    test::FakeHost host;
    std::vector<Text> messages;
    int beeps = 0;
    QtView view{host, test::fixed_sources()};
    explicit Window(bool quit_on_close = false) {
        // Closing the last window would end the tests' later event loops too.
        view.setAttribute(Qt::WA_QuitOnClose, quit_on_close);
        view.beeper = [this] { ++beeps; };
        view.message_box = [this](QWidget*, const Text& t) { messages.push_back(t); };
        view.folder_dialog = [](QWidget*, const Text&) { return std::optional<Text>(u"/out"); };
    }
    // Null when the control is not a line edit, so callers may pass text boxes only.
    QLineEdit* edit(Control c) { return qobject_cast<QLineEdit*>(view.widget(c)); }
    // The assertion leaves only this helper, not the calling test. Activation is waited for up to
    // ten seconds but its outcome is ignored, since not every platform grants it; a test that
    // depends on focus checks the focus itself.
    void open() {
        view.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        (void)QTest::qWaitForWindowActive(&view, 10000);
    }
};

// Types `text` one character at a time as key events that carry it, as a keyboard would.
void type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        // Anything but a digit gets an unknown key code, so the window can judge such a character
        // only by the text the event carries.
        const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_unknown;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        // Sent straight to the widget and handled before the call returns, so the box needs
        // neither focus nor a visible window, and the events may live on the stack.
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// True on X11 only; the offscreen platform and every other one count as no real display, and tests
// that depend on this skip there.
bool real_display() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Runs `act` on the first popup menu or modal dialog that opens, trying for at most two seconds,
// then closes it; meanwhile the caller's own modal loop runs.
void on_next_popup(std::function<void(QWidget*)> act) {
    // On the heap because this function returns before the dialog opens; the timer deletes itself
    // once it has fired on a window or given up.
    auto* timer = new QTimer;
    // The count is reached through a pointer because the lambda is not mutable and could not
    // change a plain captured copy.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act = std::move(act)] {
        QWidget* w = QApplication::activePopupWidget();
        if (!w) w = QApplication::activeModalWidget();
        // Only rounds that find nothing are counted: 200 of them, 10 ms apart, make the two
        // seconds. Giving up is silent, so the caller has to notice that `act` never ran.
        if (w || ++*tries > 200) {
            // Stopped before `act` runs, so that events handled inside it or during the close
            // cannot start a second round on the same window.
            timer->stop();
            timer->deleteLater();
            if (w) {
                act(w);
                // The call that opened the dialog returns only when the dialog is closed, so
                // without this the test would hang.
                w->close();
            }
        }
    });
    timer->start(10);
}

// Pastes through the box's own context menu, as a user picks "Paste" in it.
void context_menu_paste(QLineEdit* e) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), e->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(e, &event);
    // The line edit pops its menu up without a loop of its own, so the menu is already open when
    // sendEvent returns.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    // Matched by its beginning because the action's text can go on with the shortcut after the
    // word. The match is on Qt's English text, so it holds only while no translation is installed.
    for (QAction* a : menu->actions())
        if (a->text().startsWith(QLatin1String("&Paste"))) paste = a;
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(paste->isEnabled());
    paste->trigger();
    // Triggering the action from code does not close the menu; left open, it would remain the
    // active popup for the next case.
    menu->close();
}

// Delivers finished text with no key event at all, so a filter that watches key presses alone
// would miss it.
void commit(QLineEdit* e, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(e, &event);
}

TEST(QtView, ControlsFollowTheTable) {
    {
        // Built directly, since Window clears the very attribute checked here.
        test::FakeHost host;
        QtView fresh(host, test::fixed_sources());
        EXPECT_TRUE(fresh.testAttribute(Qt::WA_QuitOnClose));  // a tool window clears it
    }
    Window w;
    EXPECT_EQ(w.view.size(), QSize(628, 536));
    EXPECT_TRUE(w.view.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.view.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(w.view.windowTitle(), QStringLiteral("Ka_dmar"));
    EXPECT_EQ(w.view.windowIcon().availableSizes(), (QList<QSize>{QSize(32, 32), QSize(16, 16)}));
    EXPECT_EQ(w.view.palette().color(QPalette::Window), QColor(192, 192, 255));
    for (const ControlSpec& s : controls()) {
        const QWidget* widget = w.view.widget(s.id);
        const QString name = QString::fromStdU16String(s.name);
        ASSERT_NE(widget, nullptr);
        // The table counts fifteen units to a pixel and the division drops the remainder: a left
        // of 130 would land at pixel 8.
        EXPECT_EQ(widget->geometry(), QRect(s.left / 15, s.top / 15, s.width / 15, s.height / 15))
            << name.toStdString();
        // The form's face where it is installed, else the stand-in of its metrics that the
        // test machine has; named alone, and the one really drawn with.
        const QString face = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))
                                 ? QStringLiteral("MS Sans Serif")
                                 : QStringLiteral("Liberation Sans");
        // The first check is on the name asked for, the second on the font Qt resolved it to. A
        // missing font would pass the first and fail the second.
        EXPECT_EQ(widget->font().families(), QStringList{face}) << name.toStdString();
        EXPECT_EQ(QFontInfo(widget->font()).family(), face) << name.toStdString();
        if (s.font) {
            EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), s.font->points) << name.toStdString();
            EXPECT_EQ(widget->font().bold(), s.font->bold) << name.toStdString();
        }
        EXPECT_EQ(widget->isEnabled(), s.enabled);
        // Text boxes are left out here because they must start empty whatever the table holds,
        // which is checked below.
        if (s.kind != Kind::TextBox) {
            EXPECT_EQ(w.view.text(s.id), s.caption) << name.toStdString();
        }
        if (s.back.role == Colour::Role::Fixed) {
            // A line edit paints its background with the Base role, the other controls with
            // Window. The disabled group is checked along with the active one, as a disabled
            // control draws from its own set of colours and could otherwise lose the fixed one.
            const auto role = s.kind == Kind::TextBox ? QPalette::Base : QPalette::Window;
            const QColor back(s.back.rgb.r, s.back.rgb.g, s.back.rgb.b);
            EXPECT_EQ(widget->palette().color(QPalette::Disabled, role), back)
                << name.toStdString();
            EXPECT_EQ(widget->palette().color(QPalette::Active, role), back) << name.toStdString();
        }
        if (auto* e = qobject_cast<const QLineEdit*>(widget)) {
            EXPECT_EQ(e->text(), QString());
            // Every alignment in the table other than Center is expected to come out as left.
            EXPECT_EQ(e->alignment() & Qt::AlignHorizontal_Mask,
                      s.align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft);
        }
        if (auto* b = qobject_cast<const QCheckBox*>(widget)) {
            EXPECT_FALSE(b->isChecked());
        }
        if (auto* l = qobject_cast<const QLabel*>(widget)) {
            EXPECT_EQ(l->frameShape() == QFrame::Box, s.frame) << name.toStdString();
        }
    }
}

TEST(QtView, EllipseMask) {
    if (!real_display()) GTEST_SKIP() << "the offscreen platform has no masks";
    Window w;
    const QRegion mask = w.view.mask();
    // Points just inside the left, top and right edges. Together with the outer points they
    // bracket the shape: on row 250 the right edge must fall between 594 and 605, well short of
    // the window's width of 628.
    for (QPoint in : {QPoint(300, 250), QPoint(5, 250), QPoint(300, 3), QPoint(594, 250)})
        EXPECT_TRUE(mask.contains(in)) << in.x() << "," << in.y();
    for (QPoint out :
         {QPoint(2, 2), QPoint(605, 250), QPoint(300, 505), QPoint(620, 530), QPoint(598, 2)})
        EXPECT_FALSE(mask.contains(out)) << out.x() << "," << out.y();
}

// A refused character leaves the text as it was and beeps once. In "1a. -Я2" the five characters
// between the digits are refused, hence "12" and five beeps.
TEST(QtView, DigitFilterRefusesEveryTypedNonDigitWithOneBeep) {
    struct Case {
        const char* name;
        std::function<void(QLineEdit*)> keys;
        QString text;
        int beeps;
    } cases[] = {
        {"digits and others", [](QLineEdit* e) { type(e, QStringLiteral("1a. -Я2")); },
         QStringLiteral("12"), 5},
        {"backspace deletes nothing",
         [](QLineEdit* e) {
             // Backspace carries character code 8, which is no digit, so it is refused like a
             // letter and "12" stays whole.
             type(e, QStringLiteral("12"));
             QTest::keyClick(e, Qt::Key_Backspace);
         },
         QStringLiteral("12"), 1},
        {"enter and escape",
         [](QLineEdit* e) {
             QTest::keyClick(e, Qt::Key_Return);
             QTest::keyClick(e, Qt::Key_Escape);
         },
         QString(), 2},
        {"delete and arrows still work",
         [](QLineEdit* e) {
             // The cursor stands after the 3; two steps left put it after the 1, and Delete then
             // removes the 2. None of these keys counts as a typed character, so there is no beep.
             type(e, QStringLiteral("123"));
             QTest::keyClick(e, Qt::Key_Left);
             QTest::keyClick(e, Qt::Key_Left);
             QTest::keyClick(e, Qt::Key_Delete);
         },
         QStringLiteral("13"), 0},
        {"ctrl+letter",
         [](QLineEdit* e) {
             // The clipboard holds digits on purpose: if Ctrl+V pasted, the box would read 499.
             // Both shortcuts are refused as control characters, one beep each.
             QApplication::clipboard()->setText(QStringLiteral("99"));
             type(e, QStringLiteral("4"));
             QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
             QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
         },
         QStringLiteral("4"), 2},
    };
    for (const auto& c : cases) {
        for (Control box : {ИНН, КПП, IP_END}) {
            // A new window for every box and case, so the beep count starts at zero and no text is
            // left over.
            Window w;
            c.keys(w.edit(box));
            EXPECT_EQ(w.edit(box)->text(), c.text) << c.name;
            EXPECT_EQ(w.beeps, c.beeps) << c.name;
        }
    }
}

// Text that comes by another way than a key press meets the same rule. An input method (dead
// keys, compose, an IME) commits characters as they are typed: one beep each. A paste is one
// act: the digits stay, the rest is dropped with one beep.
TEST(QtView, DigitFilterCoversInputMethodsAndPaste) {
    struct Case {
        const char* name;
        QString clipboard;
        std::function<void(QLineEdit*)> enter;
        QString text;
        int beeps;
        // Set for a case that pastes from the X11 primary selection, which not every platform has;
        // the loop passes over the case there.
        bool needs_selection = false;
    } cases[] = {
        {"dead key", {}, [](QLineEdit* e) { commit(e, QStringLiteral("\u00e9")); }, QString(), 1},
        {"input-method commit",
         {},
         [](QLineEdit* e) { commit(e, QStringLiteral("12\u00e9\u00e4")); },
         QStringLiteral("12"),
         2},
        {"shift+insert", QStringLiteral("77ab"),
         [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier); },
         QStringLiteral("77"), 1},
        {"shift+insert of digits", QStringLiteral("7701"),
         [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier); },
         QStringLiteral("7701"), 0},
        {"shift+insert replaces the selection", QStringLiteral("9 9"),
         [](QLineEdit* e) {
             // Selecting one character from position 1 marks the 2. The clipboard's "9 9" loses
             // its space and replaces it, giving 1993 with one beep.
             type(e, QStringLiteral("123"));
             e->setSelection(1, 1);
             QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
         },
         QStringLiteral("1993"), 1},
        {"ctrl+v is a refused character", QStringLiteral("99"),
         [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier); }, QString(), 1},
        {"context menu", QStringLiteral("4x2"), context_menu_paste, QStringLiteral("42"), 1},
        {"middle click", QStringLiteral("7a7"),
         [](QLineEdit* e) { QTest::mouseClick(e, Qt::MiddleButton, {}, QPoint(5, 5)); },
         QStringLiteral("77"), 1, true},
    };
    for (const auto& c : cases) {
        if (c.needs_selection && !QApplication::clipboard()->supportsSelection()) continue;
        for (Control box : {ИНН, КПП, IP_END}) {
            Window w;
            // Filled before the box is touched, and into the selection too where there is one,
            // because a middle click pastes from the selection and not from the clipboard.
            QApplication::clipboard()->setText(c.clipboard);
            if (QApplication::clipboard()->supportsSelection())
                QApplication::clipboard()->setText(c.clipboard, QClipboard::Selection);
            c.enter(w.edit(box));
            EXPECT_EQ(w.edit(box)->text().toStdString(), c.text.toStdString()) << c.name;
            EXPECT_EQ(w.beeps, c.beeps) << c.name;
            // Nothing can be dropped into them either.
            EXPECT_FALSE(w.edit(box)->acceptDrops()) << c.name;
        }
    }
}

TEST(QtView, UnfilteredBoxesTakeAnything) {
    for (Control box : {Текст1, ADRR, Тел, IP}) {
        Window w;
        type(w.edit(box), QStringLiteral("ab.1 Я"));
        commit(w.edit(box), QStringLiteral("\u00e9"));
        QApplication::clipboard()->setText(QStringLiteral("x.2"));
        QTest::keyClick(w.edit(box), Qt::Key_Insert, Qt::ShiftModifier);
        // All three ways of entering text add at the cursor, which stays at the end, so the pieces
        // follow one another: typed, committed, pasted.
        EXPECT_EQ(w.edit(box)->text(), QStringLiteral("ab.1 Я\u00e9x.2"));
        EXPECT_EQ(w.beeps, 0);
    }
}

// The icon is the program's icon file (the Windows program's), image for image and pixel for
// pixel, though the window takes it from pixels written at build time.
TEST(QtView, TheWindowsIconIsTheProgramsIconFile) {
    Window w;
    const QIcon icon = w.view.windowIcon();
    QImageReader reader(QString::fromUtf8(KADMAR_ICON_FILE));
    int images = 0;
    // The reader steps through the images held in the one file. If the file cannot be read the
    // body never runs, and the count after the loop reports it.
    for (bool more = reader.canRead(); more; more = reader.jumpToNextImage(), ++images) {
        // Both sides are brought to one format, since images of different formats never compare
        // equal. Premultiplying also makes fully transparent pixels equal whatever colour lies
        // under them.
        const QImage file = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(file.isNull());
        EXPECT_EQ(
            icon.pixmap(file.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            file)
            << file.width() << "x" << file.height();
    }
    EXPECT_EQ(images, 2);
}

TEST(QtView, TheFormsFontsNameTheFirstInstalledFace) {
    const QStringList all{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("Arimo"), QStringLiteral("Arial")};
    // `installed` is what the fake system has, `named` what the form must then ask for. The order
    // of preference is the form's own: with Arial listed before Liberation Sans the answer is
    // still Liberation Sans.
    struct Case {
        QStringList installed;
        QStringList named;
    } cases[] = {
        {{"MS Sans Serif", "Liberation Sans", "Arial"}, {"MS Sans Serif"}},
        {{"Arial", "Liberation Sans"}, {"Liberation Sans"}},
        {{"Arial", "Arimo"}, {"Arimo"}},
        {{"Arial", "DejaVu Sans"}, {"Arial"}},
        {{"DejaVu Sans"}, all},  // none: the toolkit's own fallback from the whole list
        {{}, all},
    };
    for (const Case& c : cases) {
        // The check for an installed face is passed in as a function, so the cases do not depend
        // on the fonts of the test machine.
        EXPECT_EQ(form_faces([&](const QString& face) { return c.installed.contains(face); }),
                  c.named)
            << c.installed.join(u',').toStdString();
    }
}

// Building the form borrows the application's font; the dialogs it opens later still get the
// toolkit's own.
TEST(QtView, TheApplicationsFontIsLeftAsItWas) {
    const QFont before = QApplication::font();
    {
        Window w;
        // Shows that the form really has a font of its own; if it did not, the comparison after
        // the block would prove nothing.
        EXPECT_NE(w.view.font(), before);
    }
    EXPECT_EQ(QApplication::font(), before);
    EXPECT_EQ(QApplication::font().families(), before.families());
}

// Each caption, wrapped as its control wraps it, fits the part of the control that shows text,
// measured with the font the control really draws with.
TEST(QtView, EveryCaptionFitsItsControl) {
    Window w;
    // Qt finishes styling a widget when it is first shown, so fonts and inner rectangles are
    // measured only after that.
    w.view.show();
    for (const ControlSpec& s : controls()) {
        if (*s.caption == u'\0') continue;
        QWidget* widget = w.view.widget(s.id);
        const QFontMetrics fm(widget->font());
        QRect area;
        int flags = 0;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(widget)) {
            ASSERT_EQ(l->margin(), 0);
            ASSERT_EQ(l->indent(), 0);  // else a framed label indents its text
            area = l->contentsRect();
            // The label's own alignment plus word wrap, so the text breaks into lines here as it
            // does on screen.
            flags = static_cast<int>(l->alignment()) | Qt::TextWordWrap;
            text = l->text();
        } else if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const bool check = qobject_cast<QCheckBox*>(b) != nullptr;
            // The style takes off the check mark's square or the button's frame, leaving the space
            // that the caption itself may use.
            area = b->style()->subElementRect(
                check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &opt, b);
            // With the mnemonic flag an "&" is taken as an underline mark and adds no width.
            flags =
                (check ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter) | Qt::TextShowMnemonic;
            text = b->text();  // a check box's caption carries its line breaks
        }
        // The rectangle may grow past the area it is given, for instance when one word is wider
        // than the control; the containment check catches that.
        const QRect need = fm.boundingRect(area, flags, text);
        EXPECT_TRUE(area.contains(need))
            << QString::fromStdU16String(s.name).toStdString() << ": needs " << need.width() << "x"
            << need.height() << " in " << area.width() << "x" << area.height() << ", "
            << QFontInfo(widget->font()).family().toStdString() << " "
            << QFontInfo(widget->font()).pixelSize() << " px";
    }
}

TEST(QtView, ReturnAndEnterPressAFocusedButton) {
    // Both buttons must close the window, but only the first may leave a report behind.
    struct Case {
        Control button;
        int key;
        bool writes;
    } cases[] = {
        {Комманда1, Qt::Key_Return, true},
        {Комманда1, Qt::Key_Enter, true},
        {Комманда2, Qt::Key_Return, false},
        {Комманда2, Qt::Key_Enter, false},
    };
    for (const auto& c : cases) {
        Window w;
        w.open();
        // The key goes to the focused button, which Qt by itself would press with Space only;
        // Return and the keypad's Enter are separate key codes and are tried in turn.
        w.view.widget(c.button)->setFocus();
        QTest::keyClick(w.view.widget(c.button), static_cast<Qt::Key>(c.key));
        EXPECT_FALSE(w.view.isVisible()) << c.key;
        EXPECT_EQ(w.host.files.count(u"/out/Informations.txt"), c.writes ? 1u : 0u) << c.key;
    }
    // A check box keeps to Space.
    Window w;
    QTest::keyClick(w.view.widget(To_Rotin), Qt::Key_Return);
    EXPECT_EQ(w.view.value(To_Rotin), 0);
}

// Qt's own words (the standard buttons) follow the locale's language.
TEST(QtView, StandardButtonsSpeakTheLocalesLanguage) {
    struct Case {
        QLocale locale;
        QString ok, cancel;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("ОК"),
         QStringLiteral("Отмена")},
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("OK"),
         QStringLiteral("Cancel")},
    };
    for (const auto& c : cases) {
        // Held in a variable to the end of the turn, so that it is alive while both dialogs below
        // are built.
        const auto translations = qt_translations(c.locale);
        // Only Russian has to bring translations: Qt's own texts are English already, so an empty
        // result is fine for the other case.
        if (c.locale.language() == QLocale::Russian) {
            EXPECT_FALSE(translations.empty());
        }
        QStringList seen;
        auto texts = [&seen](QWidget* w) {
            // Button texts carry "&" before the shortcut letter, and it is removed before
            // comparing.
            for (auto* b : w->findChildren<QAbstractButton*>()) seen << b->text().remove(u'&');
        };
        test::FakeHost host;
        // Built without Window, whose replaced message box and folder dialog would keep the real
        // ones from opening.
        QtView view(host, test::fixed_sources());
        view.setAttribute(Qt::WA_QuitOnClose, false);
        // Armed before the call because message() does not return until its box is closed. Each
        // arming serves one dialog, so it is repeated for the folder dialog.
        on_next_popup(texts);
        view.message(u"Создан файл");
        // The message box must have this one button and no other. The folder dialog may have more,
        // so there the two words need only be among them.
        EXPECT_EQ(seen, QStringList{c.ok}) << c.locale.name().toStdString();
        seen.clear();
        on_next_popup(texts);
        (void)view.browse_folder(u"/tmp");
        EXPECT_TRUE(seen.contains(c.ok) && seen.contains(c.cancel))
            << seen.join(u',').toStdString();
    }
}

TEST(QtView, FocusStartsInКППAndTabVisitsTheOrderThenWraps) {
    if (!real_display()) GTEST_SKIP() << "needs an X display for focus";
    Window w;
    w.open();
    ASSERT_EQ(QApplication::focusWidget(), w.view.widget(КПП));
    const auto order = focus_order();
    // Focus starts on the first entry, so the first Tab must reach entry 1. The last round takes
    // the index modulo the size and expects entry 0 again, which is the wrap.
    for (std::size_t i = 1; i <= order.size(); ++i) {
        // Each key is sent to the widget that has focus at that moment, as the last press has
        // moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), w.view.widget(order[i % order.size()])) << i;
    }
}

TEST(QtView, AppendedTextJoinsWhatTheBoxHolds) {
    Window w;
    w.view.set_text(Progress_1, Text(3, u'\x04'));
    w.view.append_text(Progress_1, Text(2, u'\x04'));
    EXPECT_EQ(w.view.text(Progress_1), Text(5, u'\x04'));
    // The view gives back the characters as they were set, while the line edit holds their display
    // form, so the two are compared separately.
    EXPECT_EQ(w.edit(Progress_1)->text(), progress_display(Text(5, u'\x04')));
    w.view.set_text(IP, u"10.0.");
    w.view.append_text(IP, u"1");
    EXPECT_EQ(w.view.text(IP), u"10.0.1");
}

TEST(QtView, ProgressStripShowsEachCharacterAsACellAndStaysDisabled) {
    Window w;
    const Text strip(3, u'\x04');
    w.view.set_text(Progress_1, strip);
    EXPECT_EQ(w.view.text(Progress_1), strip);
    const QString shown = w.edit(Progress_1)->text();
    EXPECT_EQ(shown.size(), 3);
    // The character set above is a control character, which has no glyph; what the box holds must
    // be printable, one cell for each.
    for (QChar ch : shown) EXPECT_TRUE(ch.isPrint());
    EXPECT_FALSE(w.edit(Progress_1)->isEnabled());
    EXPECT_EQ(w.edit(Progress_1)->focusPolicy(), Qt::NoFocus);
    // Read from the disabled group, which is the one a disabled box draws with.
    EXPECT_EQ(w.edit(Progress_1)->palette().color(QPalette::Disabled, QPalette::Text),
              QColor(255, 0, 0));
}

TEST(QtView, SaveRunsTheReportOnceAndCloses) {
    Window w;
    w.open();
    w.edit(Текст1)->setText(QStringLiteral("ООО"));
    // A check box reacts to a click on its mark or caption, not on its whole area, so the point is
    // given near the left edge instead of the default centre.
    QTest::mouseClick(w.view.widget(Проверка1), Qt::LeftButton, {}, QPoint(8, 10));
    ASSERT_EQ(w.view.value(Проверка1), 1);
    QTest::mouseClick(w.view.widget(Комманда1), Qt::LeftButton);
    EXPECT_NE(w.host.files[u"/out/Informations.txt"].find(u" Наименование ООО\r\n"), Text::npos);
    // Comparing the whole list also proves that the report ran once and raised no other box.
    EXPECT_EQ(w.messages, std::vector<Text>{u"Создан файл /out/Informations.txt"});
    EXPECT_FALSE(w.view.isVisible());
}

// The window's boxes in the original order: where the report cannot be written, each line's
// box as its line is reached (the first before the scan has drawn any progress), nothing
// written; a failure only the final write meets (a full disk) gives every box after the scan.
// Then the existence box, last.
TEST(QtView, WriteBoxesComeInTheOrderOfTheLines) {
    // Fails only the write itself, so the folder still passes whatever is tried before the scan.
    // The other case uses the plain fake, which refuses the /readonly folder.
    struct FullDisk : test::FakeHost {
        Written append(const Text&, std::string_view) override {
            return {false, u"No space left on device"};
        }
    };
    const struct Case {
        const char* what;
        const char16_t* folder;
        bool full_disk;
        bool first_box_before_the_scan;
    } cases[] = {
        {"a folder that cannot be written", u"/readonly/x", false, true},
        {"a full disk at the final write", u"/out", true, false},
    };
    for (const auto& c : cases) {
        FullDisk full;
        test::FakeHost plain;
        // A reference, so that the overridden append is the one called; copying into a FakeHost
        // would lose it.
        test::FakeHost& host = c.full_disk ? full : plain;
        test::FakeEcho echo;
        ReportSources sources = test::fixed_sources();
        // Each echo object the report asks for refers to the same recorder, so its list of tried
        // addresses covers the whole scan.
        sources.echo = [&] { return std::make_unique<test::EchoRef>(echo); };
        QtView view(host, sources);
        view.setAttribute(Qt::WA_QuitOnClose, false);
        // Each box with the scan's progress as the window showed it then.
        std::vector<std::pair<Text, std::size_t>> boxes;
        // The length of the progress text tells how far the scan had come when the box appeared: 0
        // before it, 3 after three addresses.
        view.message_box = [&](QWidget*, const Text& t) {
            boxes.emplace_back(t, view.text(Progress_1).size());
        };
        view.folder_dialog = [&](QWidget*, const Text&) { return std::optional<Text>(c.folder); };
        view.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QTest::mouseClick(view.widget(Проверка2), Qt::LeftButton, {}, QPoint(8, 10));
        // Limits the scan to three addresses, which is where the 3 in the checks below comes from.
        view.set_text(IP_END, u"3");
        QTest::mouseClick(view.widget(Комманда1), Qt::LeftButton);
        // Has to stop the test here, since the checks below read the first box and the last two.
        ASSERT_GT(boxes.size(), 2u) << c.what;
        EXPECT_EQ(boxes.front().first,
                  u"Запись в файл : " + Text(c.folder) + u"/Informations.txt  не удачно")
            << c.what;
        EXPECT_EQ(boxes.front().second, c.first_box_before_the_scan ? 0u : 3u) << c.what;
        EXPECT_EQ(boxes[boxes.size() - 2].second, 3u) << c.what;  // the closing rule's
        EXPECT_EQ(boxes.back().first, u"Файл создать не удалось") << c.what;
        // The scan runs to its end even when the file was refused before it began.
        EXPECT_EQ(echo.tried.size(), 3u) << c.what;
        EXPECT_TRUE(host.files.empty()) << c.what;
    }
}

TEST(QtView, ScanBoxTicksTheMessageBox) {
    Window w;
    w.open();
    QTest::mouseClick(w.view.widget(Проверка2), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(w.view.value(Проверка2), 1);
    // Ticking the scan box must also tick the one that turns the closing message on.
    EXPECT_EQ(w.view.value(Проверка1), 1);
}

TEST(QtView, ExitClosesWithoutWriting) {
    Window w;
    w.open();
    QTest::mouseClick(w.view.widget(Комманда2), Qt::LeftButton);
    EXPECT_FALSE(w.view.isVisible());
    EXPECT_TRUE(w.host.files.empty());
}

TEST(QtView, TypedCodes) {
    struct Case {
        int key;
        QString text;
        // Empty means that the key is no typed character and goes through unfiltered. Delete and
        // Tab give that although they carry text, whereas Backspace gives 8 and is refused. Ctrl+V
        // arrives as character 22, and the digit 5 as its own code, 53.
        std::optional<std::int16_t> code;
    } cases[] = {
        {Qt::Key_Delete, QStringLiteral("\x7f"), std::nullopt},
        {Qt::Key_Tab, QStringLiteral("\t"), std::nullopt},
        {Qt::Key_Backtab, QString(), std::nullopt},
        {Qt::Key_Left, QString(), std::nullopt},
        {Qt::Key_Backspace, QStringLiteral("\b"), 8},
        {Qt::Key_Return, QStringLiteral("\r"), 13},
        {Qt::Key_V, QStringLiteral("\x16"), 22},
        {Qt::Key_5, QStringLiteral("5"), 53},
    };
    for (const auto& c : cases) EXPECT_EQ(typed_code(c.key, c.text), c.code) << c.key;
}

}  // namespace
}  // namespace kadmar
