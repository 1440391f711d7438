// The Qt view of Форма1 and the window mode's main loop.
#include "ui/view_linux.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTranslator>

#include "folder/qt_folder_dialog.h"
#include "net/scan.h"
#include "ui/window.h"
#include "ui/window_icon.h"

namespace kadmar {
namespace {

QString q(const Text& t) {
    return QString::fromStdU16String(t);
}
Text t(const QString& s) {
    return s.toStdU16String();
}
int px(int twips) {
    return twips / kTwipsPerPixel;
}
QColor colour(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// The progress character, code 4, has no glyph: a Windows edit box draws it as a box. Here each
// one becomes a vertical bar, so the strip fills cell by cell.
constexpr char16_t kProgressCell = u'\u25AE';

// Qt does not keep a tool window off the taskbar on X11; the window manager is asked directly.
void skip_taskbar(QWidget* w) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    // The three names are asked at once: one round trip to the server, not three.
    const char* const names[] = {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                                 "_NET_WM_STATE_SKIP_PAGER"};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] =
            xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookies[i], nullptr);
        atoms[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
    }
    const xcb_atom_t state = atoms[0], skip = atoms[1], pager = atoms[2];
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
    const auto win = static_cast<xcb_window_t>(w->winId());
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = win;
    ev.type = state;
    ev.data.data32[0] = 1;  // _NET_WM_STATE_ADD
    ev.data.data32[1] = skip;
    ev.data.data32[2] = pager;
    ev.data.data32[3] = 1;  // from a normal application
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

QFont form_font(const QStringList& faces, FontSpec font) {
    QFont f;
    f.setFamilies(faces);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(font.points);
    f.setBold(font.bold);
    return f;
}

// The application's font while it lives, then the one before. A line edit lays its text out
// once in the application's font before it takes its own: with the form's font there meanwhile,
// no face that no caption uses is loaded while the form is built.
class ApplicationFontWhile {
  public:
    explicit ApplicationFontWhile(const QFont& font) : before_(QApplication::font()) {
        QApplication::setFont(font);
    }
    ~ApplicationFontWhile() { QApplication::setFont(before_); }
    ApplicationFontWhile(const ApplicationFontWhile&) = delete;
    ApplicationFontWhile& operator=(const ApplicationFontWhile&) = delete;

  private:
    const QFont before_;
};

// The Paste entry of a line edit's standard menu: named so in newer Qt, else known by its text,
// which Qt builds from the same translation followed by the shortcut.
bool is_paste(const QAction* a) {
    return a->objectName() == QLatin1String("edit-paste") ||
           a->text().section(u'\t', 0, 0) == QLineEdit::tr("&Paste");
}

// Qt's Russian catalogue writes the OK button with the Latin letters O and K; a Russian Windows
// writes it with the Cyrillic О and К.
class RussianOk final : public QTranslator {
  public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QPlatformTheme") == 0 && qstrcmp(source, "OK") == 0)
            return QStringLiteral("ОК");
        return {};
    }
    bool isEmpty() const override { return false; }
};

void apply_colours(QWidget* w, const ControlSpec& s) {
    QPalette p = w->palette();
    const bool edit = s.kind == Kind::TextBox;
    if (!edit) w->setBackgroundRole(QPalette::Window);  // buttons fill with Button otherwise
    if (s.back.role == Colour::Role::Fixed) {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, edit ? QPalette::Base : QPalette::Window, colour(s.back.rgb));
        w->setAutoFillBackground(true);
    } else if (s.kind == Kind::CheckBox) {
        // A check box of the default colour has the toolkit's button face, not the window's blue.
        p.setColor(QPalette::Window, p.color(QPalette::Button));
        w->setAutoFillBackground(true);
    }
    if (s.fore.role == Colour::Role::Fixed) {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                p.setColor(group, role, colour(s.fore.rgb));
    }
    w->setPalette(p);
}

// A caption too long for its check box goes on in a second line, as a Windows check box wraps it.
void wrap_caption(QCheckBox* box) {
    const QFontMetrics fm(box->font());
    const int width = box->width() -
                      box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) -
                      box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    QStringList lines;
    QString line;
    for (const QString& word : box->text().split(u' ')) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    lines << line;
    box->setText(lines.join(u'\n'));
}

// The program's icon from its pixels: no image file read, no image plugin looked for.
QIcon window_icon() {
    QIcon icon;
    for (const IconImage& image : window_icon_images())
        icon.addPixmap(
            QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(image.argb), image.width,
                                      image.height, QImage::Format_ARGB32)));
    return icon;
}

}  // namespace

std::optional<std::int16_t> typed_code(int qt_key, const QString& text) {
    if (qt_key == Qt::Key_Delete || qt_key == Qt::Key_Tab || qt_key == Qt::Key_Backtab)
        return std::nullopt;
    if (text.isEmpty()) return std::nullopt;
    return static_cast<std::int16_t>(text.at(0).unicode());
}

QString progress_display(const Text& text) {
    QString shown = q(text);
    shown.replace(QChar(kProgressChar), QChar(kProgressCell));
    return shown;
}

// Where the face itself is missing (it is a Windows bitmap font), a sans serif of Arial's
// metrics stands in: close enough to its widths that every caption fits its box as it does on
// Windows, which a wider fallback such as DejaVu Sans does not. The face is chosen here once:
// given a list whose first name is missing, the toolkit would sort every installed font for
// that name's fallbacks, for each size and script, before taking the next name.
QStringList form_faces(const std::function<bool(const QString& face)>& installed) {
    const QStringList faces{q(kFontFace), QStringLiteral("Liberation Sans"),
                            QStringLiteral("Arimo"), QStringLiteral("Arial")};
    for (const QString& face : faces)
        if (installed(face)) return {face};
    return faces;
}

std::vector<std::unique_ptr<QTranslator>> qt_translations(const QLocale& locale) {
    std::vector<std::unique_ptr<QTranslator>> installed;
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(qt.get()))
        installed.push_back(std::move(qt));
    // Installed last, so asked first.
    if (!installed.empty() && locale.language() == QLocale::Russian) {
        auto ok = std::make_unique<RussianOk>();
        if (QCoreApplication::installTranslator(ok.get())) installed.push_back(std::move(ok));
    }
    return installed;
}

QtView::QtView(Host& host, ReportSources sources)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool) {
    beeper = [] { QApplication::beep(); };
    folder_dialog = [](QWidget* owner, const Text& start) {
        return show_folder_dialog(owner, start);
    };
    message_box = [](QWidget* owner, const Text& text) {
        QMessageBox box(QMessageBox::NoIcon, q(kForm.caption), q(text), QMessageBox::Ok, owner);
        box.exec();
    };
    build();
    form_ = std::make_unique<Форма1>(*this, host, std::move(sources));
}

QtView::~QtView() = default;

void QtView::build() {
    // A Qt::Tool window would not end the program when it closes.
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(q(kForm.caption));
    setWindowIcon(window_icon());
    setFixedSize(px(kForm.client_width), px(kForm.client_height));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour(kForm.background));
    setPalette(pal);
    setAutoFillBackground(true);
    const QStringList faces =
        form_faces([](const QString& face) { return QFontDatabase::hasFamily(face); });
    setFont(form_font(faces, {8, false}));
    const ApplicationFontWhile building(font());
    setMask(QRegion(0, 0, kForm.ellipse_right, kForm.ellipse_bottom, QRegion::Ellipse));

    for (const ControlSpec& s : controls()) {
        QWidget* w = nullptr;
        const Qt::Alignment align =
            (s.align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
        switch (s.kind) {
            case Kind::Label: {
                auto* l = new QLabel(q(s.caption), this);
                l->setAlignment(s.align == Align::Center ? Qt::AlignHCenter | Qt::AlignTop
                                                         : Qt::AlignLeft | Qt::AlignTop);
                l->setWordWrap(true);
                l->setIndent(0);  // a framed label would indent its text by half an "x"
                if (s.frame) {
                    l->setFrameStyle(QFrame::Box | QFrame::Plain);
                    l->setLineWidth(1);
                }
                w = l;
                break;
            }
            case Kind::TextBox: {
                auto* e = new QLineEdit(this);
                e->setAlignment(align);
                e->setMaxLength(32767 * 1024);  // no limit of its own
                w = e;
                break;
            }
            case Kind::CheckBox: {
                auto* b = new QCheckBox(q(s.caption), this);
                connect(b, &QCheckBox::clicked, this, [this, id = s.id] { form_->click(id); });
                w = b;
                break;
            }
            case Kind::Button: {
                auto* b = new QPushButton(q(s.caption), this);
                // Return and Enter press a focused button, as on Windows. Outside a dialog no
                // button becomes the default, so Return elsewhere presses none.
                b->setAutoDefault(true);
                connect(b, &QPushButton::clicked, this, [this, id = s.id] { form_->click(id); });
                w = b;
                break;
            }
        }
        w->setObjectName(q(s.name));
        w->setGeometry(px(s.left), px(s.top), px(s.width), px(s.height));
        // The others take the window's font from it.
        if (s.font) w->setFont(form_font(faces, *s.font));
        apply_colours(w, s);
        if (auto* b = qobject_cast<QCheckBox*>(w)) wrap_caption(b);
        w->setEnabled(s.enabled);
        w->setFocusPolicy(s.kind == Kind::Label || !s.enabled ? Qt::NoFocus : Qt::StrongFocus);
        if (has_digit_filter(s.id)) {
            w->installEventFilter(this);
            w->setAcceptDrops(false);  // as a Windows edit box, which takes no dropped text
        }
        widgets_[static_cast<std::size_t>(s.id)] = w;
    }
    const auto order = focus_order();
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(widget(order[i]), widget(order[i + 1]));
}

void QtView::open() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    skip_taskbar(this);
    activateWindow();
    raise();
    widget(kInitialFocus)->setFocus(Qt::OtherFocusReason);
}

bool QtView::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    std::optional<Control> id;
    for (const ControlSpec& s : controls())
        if (edit && widget(s.id) == edit) id = s.id;
    if (!id) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress:
            return filter_key(*id, edit, static_cast<QKeyEvent*>(event));
        case QEvent::InputMethod:
            filter_commit(*id, static_cast<QInputMethodEvent*>(event));
            return false;
        case QEvent::MouseButtonRelease:
            // The middle button pastes the selection; the press before it has placed the cursor.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton ||
                !QGuiApplication::clipboard()->supportsSelection())
                return false;
            edit->deselect();
            paste(*id, edit, QClipboard::Selection);
            return true;
        case QEvent::ContextMenu: {
            // The box's own menu, with its Paste going through the filter.
            QMenu* menu = edit->createStandardContextMenu();
            for (QAction* a : menu->actions()) {
                if (!is_paste(a)) continue;
                a->disconnect(edit);
                connect(a, &QAction::triggered, edit,
                        [this, c = *id, edit] { paste(c, edit, QClipboard::Clipboard); });
            }
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        default:
            return false;
    }
}

bool QtView::filter_key(Control id, QLineEdit* edit, QKeyEvent* key) {
    if (!typed_code(key->key(), key->text())) {
        // Shift+Insert pastes without typing a character.
        if (!key->matches(QKeySequence::Paste)) return false;
        paste(id, edit, QClipboard::Clipboard);
        return true;
    }
    // Each character of the key's text passes the filter on its own, as typed characters do.
    QString passed;
    bool refused = false;
    for (QChar ch : key->text()) {
        auto code = static_cast<std::int16_t>(ch.unicode());
        form_->key_press(id, code);
        if (code == 0)
            refused = true;
        else
            passed += QChar(static_cast<char16_t>(code));
    }
    if (!refused) return false;
    if (!passed.isEmpty()) edit->insert(passed);
    return true;
}

// Dead keys, compose sequences and input methods commit their characters here rather than as
// key presses: each one meets the rule as if it had been typed.
void QtView::filter_commit(Control id, QInputMethodEvent* event) {
    const QString committed = event->commitString();
    QString passed;
    for (QChar ch : committed) {
        auto code = static_cast<std::int16_t>(ch.unicode());
        form_->key_press(id, code);
        if (code != 0) passed += QChar(static_cast<char16_t>(code));
    }
    if (passed != committed)
        event->setCommitString(passed, event->replacementStart(), event->replacementLength());
}

void QtView::paste(Control id, QLineEdit* edit, QClipboard::Mode mode) {
    Text text = t(QGuiApplication::clipboard()->text(mode));
    form_->paste(id, text);
    if (!text.empty()) edit->insert(q(text));
}

Text QtView::text(Control c) const {
    if (c == Control::Progress_1) return progress_;
    QWidget* w = widget(c);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return t(e->text());
    if (auto* l = qobject_cast<QLabel*>(w)) return t(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return t(b->text().replace(u'\n', u' '));
    return {};
}

void QtView::set_text(Control c, const Text& text) {
    QWidget* w = widget(c);
    if (c == Control::Progress_1) {
        progress_ = text;
        static_cast<QLineEdit*>(w)->setText(progress_display(text));
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(q(text));
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(q(text));
    }
}

void QtView::append_text(Control c, TextView more) {
    auto* e = qobject_cast<QLineEdit*>(widget(c));
    if (!e) return set_text(c, text(c) + Text(more));
    if (c == Control::Progress_1) progress_ += more;
    const Text shown(more);
    e->end(false);
    e->insert(c == Control::Progress_1 ? progress_display(shown) : q(shown));
}

int QtView::value(Control c) const {
    auto* b = qobject_cast<QCheckBox*>(widget(c));
    return b && b->isChecked() ? 1 : 0;
}

void QtView::set_value(Control c, int v) {
    if (auto* b = qobject_cast<QCheckBox*>(widget(c))) b->setChecked(v != 0);
}

void QtView::beep() {
    beeper();
}

void QtView::message(const Text& text) {
    message_box(this, text);
}

std::optional<Text> QtView::browse_folder(const Text& start) {
    return folder_dialog(this, start);
}

void QtView::close() {
    QWidget::close();
}

void QtView::repaint() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int run_window(int argc, char** argv, Host& host, ReportSources sources) {
    QApplication app(argc, argv);
    const auto translations = qt_translations(QLocale::system());
    QtView view(host, std::move(sources));
    view.open();
    return app.exec();
}

}  // namespace kadmar
