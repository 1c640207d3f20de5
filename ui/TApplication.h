#pragma once

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include <memory>

#include "ui/ErrorDisplay.h"

namespace quorbel {

class TMainForm;

// The application object, the top of the program: the title, the program icon, the toolkit's
// texts, the main window and the message loop. Its error display shows the failures that escape
// a handler.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The program file's name, cut at its first period: the caption of the error display only.
    QString Title;
    // Kept for the description: set by main.cpp, read by nothing.
    bool MainFormOnTaskBar = false;

    void Initialize();
    void CreateForm(TMainForm*& form);
    TMainForm* MainForm() const { return mainForm_; }
    int Run();
    // Kept for the description: called by nothing; ends the message loop.
    void Terminate();

    // The title for a program file's path in the system's own form.
    static QString titleOf(const QString& programPath);

    // Qt's own texts for the locale, as Initialize installs them: the system's translation
    // where it has one, else the one the program carries (German, on Windows); null for none.
    static std::unique_ptr<QTranslator> toolkitTranslator(const QLocale& locale);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    // The platform's halves (TApplication_posix.cpp, TApplication_win.cpp).
    // The icon the program file carries, null where program files carry none.
    static QIcon programFileIcon();
    // Keeps the toolkit from reading and writing settings of its own: the program keeps no state
    // between runs.
    static void keepNoSettings();

    ErrorDisplay errors_;
    TMainForm* mainForm_ = nullptr;
};

// The one application object, made before the window.
extern TApplication* Application;

} // namespace quorbel
