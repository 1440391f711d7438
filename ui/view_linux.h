#pragma once
// The Qt view of Форма1: widgets built from the form table, events forwarded to the handlers.
#include <QClipboard>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/form.h"
#include "ui/handlers.h"

class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;
class QLocale;
class QTranslator;

namespace kadmar {

// The character Qt hands over for a key press, as a Windows edit box would see it: Delete, Tab
// and keys without text are no characters (nullopt); everything else is its first UTF-16 unit.
std::optional<std::int16_t> typed_code(int qt_key, const QString& text);

// What Progress_1 shows for its text: each progress character as a visible cell of the strip.
QString progress_display(const Text& text);

// The faces the form's fonts name: the form's own face where it is installed (`installed`),
// else the first installed stand-in of its metrics; all of them, in order, where none is.
QStringList form_faces(const std::function<bool(const QString& face)>& installed);

// Qt's own texts (the standard buttons of message boxes and dialogs) in the language of `locale`,
// until the result is destroyed. Empty when Qt has no translation for that language.
std::vector<std::unique_ptr<QTranslator>> qt_translations(const QLocale& locale);

class QtView final : public QWidget, public View {
  public:
    QtView(Host& host, ReportSources sources);
    ~QtView() override;

    QWidget* widget(Control c) const { return widgets_[static_cast<std::size_t>(c)]; }
    std::function<void()> beeper;  // the system beep unless a test replaces it
    // The folder dialog, replaceable by tests.
    std::function<std::optional<Text>(QWidget* owner, const Text& start)> folder_dialog;
    std::function<void(QWidget* owner, const Text& text)> message_box;

    // Shows the window with the focus in КПП.
    void open();

    Text text(Control c) const override;
    void set_text(Control c, const Text& text) override;
    void append_text(Control c, TextView more) override;
    int value(Control c) const override;
    void set_value(Control c, int v) override;
    void beep() override;
    void message(const Text& text) override;
    std::optional<Text> browse_folder(const Text& start) override;
    void close() override;
    void repaint() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    // The ways text enters a box with the digit filter.
    bool filter_key(Control id, QLineEdit* edit, QKeyEvent* key);
    void filter_commit(Control id, QInputMethodEvent* event);
    void paste(Control id, QLineEdit* edit, QClipboard::Mode mode);
    std::array<QWidget*, kControlCount> widgets_{};
    Text progress_;  // Progress_1's text; the box shows it as cells
    std::unique_ptr<Форма1> form_;
};

}  // namespace kadmar
