#include "ui/TApplication.h"

#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "core/AppRules.h"
#include "ui/MainUnit.h"
#include "ui/ResourcePicture.h"
#include "ui/TRxSpinEdit.h"

namespace quorbel {

TApplication* Application = nullptr;

namespace {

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
    keepNoSettings();
    // The program file's own icon where it carries one, with its own drawings for the small sizes
    // (the title bar takes 16 pixels, the taskbar 32); a scaled-down picture would blur them.
    const QIcon fileIcon = programFileIcon();
    setWindowIcon(fileIcon.isNull() ? QIcon(resourcePicture(QStringLiteral(":/quorbel.rgba")))
                                    : fileIcon);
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
