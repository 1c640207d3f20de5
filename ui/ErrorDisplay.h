#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

#include "core/AppRules.h"

namespace quorbel {

// The OK answer of a message box.
inline constexpr int kIdOk = 1;

// The program's message boxes: the one function that shows them and the default error display
// for failures that escape a handler. The application object makes the one display and gives it
// the application title; the controls and the preview report to it.
class ErrorDisplay : public QObject {
    Q_OBJECT
public:
    // Shows a box and returns the button pressed. Replaceable, so that tests record boxes
    // instead of blocking on them.
    using MessageBoxFunction = std::function<int(QWidget* owner, const QString& text,
                                                 const QString& caption, unsigned flags)>;

    // caption: the caption of the default error display, the application title.
    explicit ErrorDisplay(QString caption);
    ~ErrorDisplay() override;

    // The window that owns a box when no window is active: boxes that follow one another
    // inside one operation find none, as the previous box has just closed.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

    // flags: kErrorBoxFlags, as every box the program shows has them.
    int MessageBox(const QString& text, const QString& caption, unsigned flags);
    void HandleException(std::exception_ptr failure);
    void ShowException(std::exception_ptr failure);

    // Runs a handler; whatever escapes it goes to the error display and ends only that handler.
    template <typename F> void guard(F&& handler) noexcept {
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

    static void setMessageBoxFunction(MessageBoxFunction function);
    static MessageBoxFunction standardMessageBox();

    // The text a failure shows: its innermost non-empty message, with the full-stop rule.
    static QString failureText(std::exception_ptr failure);

Q_SIGNALS:
    // Just before a message box opens: its event loop paints the windows behind it, which
    // show whatever is still held back for them (the log box's gathered lines) once written.
    void messageBoxOpening();

private:
    QString caption_;
    QPointer<QWidget> mainWindow_;
};

// The display of the running program; null before the application object is made and after.
ErrorDisplay* errorDisplay();

} // namespace quorbel
