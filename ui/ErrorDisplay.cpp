#include "ui/ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

#include "core/AppRules.h"
#include "core/Error.h"
#include "core/Text.h"

namespace quorbel {

namespace {

ErrorDisplay* current = nullptr;

ErrorDisplay::MessageBoxFunction& messageBoxFunction() {
    static ErrorDisplay::MessageBoxFunction function = ErrorDisplay::standardMessageBox();
    return function;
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

} // namespace

ErrorDisplay* errorDisplay() {
    return current;
}

ErrorDisplay::ErrorDisplay(QString caption) : caption_(std::move(caption)) {
    current = this;
}

ErrorDisplay::~ErrorDisplay() {
    if (current == this)
        current = nullptr;
}

int ErrorDisplay::MessageBox(const QString& text, const QString& caption, unsigned flags) {
    Q_EMIT messageBoxOpening();
    QPointer<QWidget> owner = QApplication::activeWindow();
    if (!owner && mainWindow_ && mainWindow_->isVisible())
        owner = mainWindow_;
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

void ErrorDisplay::HandleException(std::exception_ptr failure) {
    ShowException(failure);
}

void ErrorDisplay::ShowException(std::exception_ptr failure) {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    MessageBox(failureText(failure), caption_, kErrorBoxFlags);
}

QString ErrorDisplay::failureText(std::exception_ptr failure) {
    return QString::fromStdU16String(errorDisplayText(innermostMessage(failure).toStdU16String()));
}

void ErrorDisplay::setMessageBoxFunction(MessageBoxFunction function) {
    messageBoxFunction() = function ? std::move(function) : standardMessageBox();
}

ErrorDisplay::MessageBoxFunction ErrorDisplay::standardMessageBox() {
    return [](QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
        // MB_ICONMASK: the icon is the one field of the flags the box looks at.
        constexpr unsigned kIconBits = 0xF0;
        const auto icon = (flags & kIconBits) == (kErrorBoxFlags & kIconBits)
                              ? QMessageBox::Critical
                              : QMessageBox::NoIcon;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
        // A file name may hold "<b>"; the text is shown as it is, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        return kIdOk;
    };
}

} // namespace quorbel
