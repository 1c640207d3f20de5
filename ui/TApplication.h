#pragma once

#include <QApplication>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include <exception>
#include <functional>
#include <memory>

namespace quorbel {

class TMainForm;

// The message box flags the program uses (MB_OK with MB_ICONERROR) and the OK answer.
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr int kIdOk = 1;

// The application object: the title, the program icon, the message loop, the one message box
// function and the default error display for failures that escape a handler.
class TApplication : public QApplication {
    Q_OBJECT
public:
    // Shows a box and returns the button pressed. Replaceable, so that tests record boxes
    // instead of blocking on them.
    using MessageBoxFunction = std::function<int(QWidget* owner, const QString& text,
                                                 const QString& caption, unsigned flags)>;

    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The program file's name, cut at its first period: the caption of the error display only.
    QString Title;
    bool MainFormOnTaskBar = false;

    void Initialize();
    void CreateForm(TMainForm*& form);
    TMainForm* MainForm() const { return mainForm_; }
    int Run();
    void Terminate();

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

    // The title for a program file's path in the system's own form.
    static QString titleOf(const QString& programPath);

    static void setMessageBoxFunction(MessageBoxFunction function);
    static MessageBoxFunction standardMessageBox();

    // Qt's own texts for the locale, as Initialize installs them: the system's translation
    // where it has one, else the one the program carries (German, on Windows); null for none.
    static std::unique_ptr<QTranslator> toolkitTranslator(const QLocale& locale);

    // The text a failure shows: its innermost non-empty message, with the full-stop rule.
    static QString failureText(std::exception_ptr failure);

    bool notify(QObject* receiver, QEvent* event) override;

Q_SIGNALS:
    // Just before a message box opens: its event loop paints the windows behind it, which
    // show whatever is still held back for them (the log box's gathered lines) once written.
    void messageBoxOpening();

private:
    TMainForm* mainForm_ = nullptr;
};

// The one application object, made before the window.
extern TApplication* Application;

} // namespace quorbel
