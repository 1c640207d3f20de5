#include "TApplication.h"

#include <QDir>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include "AppRules.h"
#include "Controls.h"
#include "MainUnit.h"
#include "TRxSpinEdit.h"

#ifdef _WIN32
#include <QImage>
#include <QPixmap>

#include <windows.h>
#endif

namespace quorbel {

TApplication* Application = nullptr;

namespace {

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
    return QIcon(resourcePicture(QStringLiteral(":/quorbel.png")));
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

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), Title(titleOf(QDir::toNativeSeparators(applicationFilePath()))),
      errors_(Title) {
    Application = this;
#ifndef _WIN32
    // The program keeps no state between runs: Qt's file dialog would read and write its history
    // in a settings file. A folder that cannot exist keeps it from both.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope,
                               QStringLiteral("/dev/null/quorbel-keeps-no-settings"));
#endif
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
        errors_.HandleException(std::current_exception());
        return true;
    }
}

} // namespace quorbel
