#include "TApplication.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTranslator>
#include <QWidget>

#include "AppRules.h"
#include "Controls.h"
#include "MainUnit.h"
#include "TRxSpinEdit.h"
#include "Text.h"

#ifdef _WIN32
#include <QImage>
#include <QPixmap>

#include <windows.h>
// windows.h makes MessageBox a macro; the program has its own.
#undef MessageBox
#endif

namespace quorbel {

TApplication* Application = nullptr;

namespace {

TApplication::MessageBoxFunction& messageBoxFunction() {
    static TApplication::MessageBoxFunction function = TApplication::standardMessageBox();
    return function;
}

// The program's icon. On Windows the one in the program file, with its own drawings for the small
// sizes (the title bar takes 16 pixels, the taskbar 32); a scaled-down picture would blur them.
QIcon programIcon() {
#ifdef _WIN32
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        auto* handle = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON",
                                                     IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        if (!handle)
            continue;
        icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(handle)));
        DestroyIcon(handle);
    }
    if (!icon.isNull())
        return icon;
#endif
    return QIcon(resourcePicture(QStringLiteral(":/quorbel.rgba")));
}

QString messageOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Error*>(&e))
        return QString::fromStdU16String(own->message());
    return QString::fromUtf8(e.what());
}

// The message of one failure, and the failure nested in it, if any.
QString messageAndInner(std::exception_ptr failure, std::exception_ptr* inner) {
    *inner = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            *inner = std::current_exception();
        }
        return messageOf(e);
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

// The innermost failure speaks for the whole chain, unless its message is empty.
QString innermostMessage(std::exception_ptr failure) {
    std::exception_ptr inner;
    const QString outer = messageAndInner(failure, &inner);
    QString innermost = outer;
    while (inner)
        innermost = messageAndInner(inner, &inner);
    return innermost.isEmpty() ? outer : innermost;
}

// Where the system has no Tahoma, Liberation Sans is the nearest in width and weight; the
// fontconfig default (DejaVu Sans) is so much wider that labels would run into their neighbours.
// Substitutes are tried only after the family itself, so they are set without asking whether
// Tahoma is there: listing the system's families would cost a look-up of every font before the
// window shows.
void provideTahoma() {
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
}

// Sets a widget's focus policy for the length of one event.
class FocusPolicyOverride {
public:
    FocusPolicyOverride() = default;
    FocusPolicyOverride(const FocusPolicyOverride&) = delete;
    FocusPolicyOverride& operator=(const FocusPolicyOverride&) = delete;
    void set(QWidget* widget, Qt::FocusPolicy policy) {
        widget_ = widget;
        saved_ = widget->focusPolicy();
        widget->setFocusPolicy(policy);
    }
    ~FocusPolicyOverride() {
        if (widget_)
            widget_->setFocusPolicy(saved_);
    }

private:
    QPointer<QWidget> widget_;
    Qt::FocusPolicy saved_ = Qt::NoFocus;
};

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Application = this;
#ifndef _WIN32
    // The program keeps no state between runs: Qt's file dialog would read and write its history
    // in a settings file. A folder that cannot exist keeps it from both.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope,
                               QStringLiteral("/dev/null/quorbel-keeps-no-settings"));
#endif
    Title = titleOf(QDir::toNativeSeparators(applicationFilePath()));
    setWindowIcon(programIcon());
    setQuitOnLastWindowClosed(true);
}

QString TApplication::titleOf(const QString& programPath) {
    const auto lower = [](std::u16string_view text) {
        return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()))
            .toLower()
            .toStdU16String();
    };
    return QString::fromStdU16String(applicationTitle(programPath.toStdU16String(), lower));
}

TApplication::~TApplication() {
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() {
    provideTahoma();
    // The toolkit's own texts (the open dialog, the edit fields' menus) in the system's
    // language, as the system's own dialogs would be.
    if (auto translator = toolkitTranslator(QLocale())) {
        translator->setParent(this);
        installTranslator(translator.release());
    }
}

std::unique_ptr<QTranslator> TApplication::toolkitTranslator(const QLocale& locale) {
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("qtbase");
    const QString prefix = QStringLiteral("_");
    if (translator->load(locale, name, prefix, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return translator;
    // Windows has no Qt translations and the static Qt brings none: the Windows program carries
    // the German one of the same Qt version (ui/CMakeLists.txt). The Linux one carries nothing.
    if (translator->load(locale, name, prefix, QStringLiteral(":/translations")))
        return translator;
    return nullptr;
}

void TApplication::CreateForm(TMainForm*& form) {
    form = new TMainForm();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!mainForm_)
        mainForm_ = form;
}

int TApplication::Run() {
    if (mainForm_)
        mainForm_->showAtStart();
    const int code = exec();
    delete mainForm_;
    mainForm_ = nullptr;
    return code;
}

void TApplication::Terminate() {
    quit();
}

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags) {
    Q_EMIT messageBoxOpening();
    // Boxes that follow one another inside one operation find no active window: the previous box
    // has just closed and nothing has been processed since. The main window owns them then.
    QPointer<QWidget> owner = activeWindow();
    if (!owner && quorbel::MainForm && quorbel::MainForm->isVisible())
        owner = quorbel::MainForm;
    QPointer<QWidget> focus = owner ? owner->focusWidget() : nullptr;
    const int result = messageBoxFunction()(owner, text, caption, flags);
    // The box's own window took the focus; give it back to the control that had it.
    if (owner) {
        owner->activateWindow();
        if (focus)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return result;
}

void TApplication::HandleException(std::exception_ptr failure) {
    ShowException(failure);
}

void TApplication::ShowException(std::exception_ptr failure) {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    MessageBox(failureText(failure), Title, kMbIconError);
}

QString TApplication::failureText(std::exception_ptr failure) {
    return QString::fromStdU16String(errorDisplayText(innermostMessage(failure).toStdU16String()));
}

void TApplication::setMessageBoxFunction(MessageBoxFunction function) {
    messageBoxFunction() = function ? std::move(function) : standardMessageBox();
}

TApplication::MessageBoxFunction TApplication::standardMessageBox() {
    return [](QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
        const auto icon =
            (flags & 0xF0) == kMbIconError ? QMessageBox::Critical : QMessageBox::NoIcon;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
        // A file name may hold "<b>"; the text is shown as it is, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        return kIdOk;
    };
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // The toolkit gives click focus before a press reaches its widget; a widget that refuses it
    // for this press (another button than the left on a numbering field's spin button) is kept
    // out of that step.
    FocusPolicyOverride keep;
    if ((event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick) &&
        event->spontaneous()) {
        if (auto* spin = qobject_cast<TRxSpinEdit*>(receiver);
            spin && !spin->takesClickFocus(*static_cast<QMouseEvent*>(event)))
            keep.set(spin, Qt::TabFocus);
    }
    // Handlers catch their own failures (guard); this is the last line for anything else.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return true;
    }
}

} // namespace quorbel
