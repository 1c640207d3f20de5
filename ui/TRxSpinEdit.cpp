#include "ui/TRxSpinEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <limits>
#include <utility>

namespace quorbel {

namespace {

constexpr int kButtonWidth = 17;

char16_t decimalSeparator() {
    const QString s = QLocale().decimalPoint();
    return s.isEmpty() ? u'.' : static_cast<char16_t>(s.at(0).unicode());
}

} // namespace

TRxSpinEdit::TRxSpinEdit(QWidget* parent, const NumberFieldSettings& settings)
    : QLineEdit(parent), settings_(settings) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMaxLength(std::numeric_limits<int>::max());
    setAcceptDrops(false);
    setText(QString::fromStdU16String(initialText(settings)));
    repeat_.setObjectName(QStringLiteral("repeatTimer"));
    repeat_.setParent(this);
    repeat_.setSingleShot(false);
    connect(&repeat_, &QTimer::timeout, this, [this] { repeatStep(); });
    setTextMargins(0, 0, kButtonWidth, 0);
    // Assistive technology hears of each new value, however the text came to change.
    reportedValue_ = Value();
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!holdingValue_)
            announceValue();
    });
}

void TRxSpinEdit::announceValue() {
    const double now = Value();
    if (now == reportedValue_)
        return;
    reportedValue_ = now;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, now);
        QAccessible::updateAccessibility(&event);
    }
    Q_EMIT valueChanged(now);
}

double TRxSpinEdit::Value() const {
    return readValue(text().toStdU16String(), settings_.bounds);
}

void TRxSpinEdit::setValue(double value) {
    setText(QString::fromStdU16String(formatValue(value, settings_.bounds)));
}

QRect TRxSpinEdit::buttonRect() const {
    // Inside the frame, as high as the inner area.
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect inner = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    const QRect area = inner.isValid() ? inner : rect().adjusted(2, 2, -2, -2);
    return QRect(rect().right() - 1 - kButtonWidth, area.top(), kButtonWidth, area.height());
}

QRect TRxSpinEdit::upButtonRect() const {
    const QRect b = buttonRect();
    return QRect(b.left(), b.top(), b.width(), b.height() / 2);
}

QRect TRxSpinEdit::downButtonRect() const {
    const QRect b = buttonRect();
    const int top = b.top() + b.height() / 2;
    return QRect(b.left(), top, b.width(), b.bottom() - top + 1);
}

bool TRxSpinEdit::takesClickFocus(const QMouseEvent& press) const {
    return press.button() == Qt::LeftButton || halfAt(press.position().toPoint()) == Half::None;
}

TRxSpinEdit::Half TRxSpinEdit::halfAt(const QPoint& pos) const {
    if (upButtonRect().contains(pos))
        return Half::Up;
    if (downButtonRect().contains(pos))
        return Half::Down;
    return Half::None;
}

void TRxSpinEdit::stepOnce(Half half) {
    const std::u16string now = text().toStdU16String();
    const std::u16string next =
        half == Half::Up ? stepUp(now, settings_.bounds) : stepDown(now, settings_.bounds);
    setText(QString::fromStdU16String(next));
    selectAll();
}

void TRxSpinEdit::repeatStep() {
    // Off the pressed half the repetition pauses; back on it, it goes on.
    if (pressed_ == Half::None)
        return;
    if (repeat_.interval() != kRepeatMs)
        repeat_.setInterval(kRepeatMs);
    if (pointerOnPressed_)
        stepOnce(pressed_);
}

void TRxSpinEdit::normalise() {
    const QString normal =
        QString::fromStdU16String(quorbel::normalise(text().toStdU16String(), settings_.bounds));
    if (normal != text())
        setText(normal);
}

void TRxSpinEdit::pasteChecked(const std::function<void()>& insert) {
    const std::u16string before = text().toStdU16String();
    // A paste that is undone again was never a value of the field.
    holdingValue_ = true;
    insert();
    const QString after = text();
    const QString result = QString::fromStdU16String(
        textAfterPaste(before, after.toStdU16String(), settings_.bounds, decimalSeparator()));
    if (result != after)
        setText(result);
    holdingValue_ = false;
    announceValue();
}

void TRxSpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        stepOnce(Half::Up);
        return;
    case Qt::Key_Down:
        stepOnce(Half::Down);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Never part of the text; the window has no default button to hand it to.
        event->ignore();
        return;
    default:
        break;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteChecked([this] { paste(); });
        return;
    }
    // Shortcuts (Ctrl+A, Ctrl+Z, ...) and keys that are no characters (Delete, which X11 sends
    // with the text U+007F) are editing keys, whatever text a platform sends with them; Ctrl with
    // Alt is AltGr, which types characters.
    const auto mods = event->modifiers();
    const bool shortcut =
        (mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier);
    const int key = event->key();
    const bool characterKey = key < Qt::Key_Escape || key == Qt::Key_unknown;
    const QString typed = shortcut || !characterKey ? QString() : event->text();
    for (QChar c : typed) {
        if (!isAcceptedCharacter(c.unicode())) {
            QApplication::beep();
            Q_EMIT characterRefused();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TRxSpinEdit::inputMethodEvent(QInputMethodEvent* event) {
    for (QChar c : event->commitString()) {
        if (!isAcceptedCharacter(c.unicode())) {
            QApplication::beep();
            Q_EMIT characterRefused();
            QInputMethodEvent empty;
            QLineEdit::inputMethodEvent(&empty);
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}

void TRxSpinEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Entering from another control selects the text; coming back keeps the caret (see TEdit).
    if (!focus_.enters(event->reason()))
        return;
    if (event->reason() == Qt::MouseFocusReason)
        focusedByMouse_ = true;
    else
        selectAll();
}

void TRxSpinEdit::focusOutEvent(QFocusEvent* event) {
    // Only a move to another control normalises; a popup or another window taking the
    // activation leaves the text as the user left it.
    const Qt::FocusReason reason = event->reason();
    if (focus_.leaves(reason))
        normalise();
    // The toolkit drops the selection of a field the focus leaves (the same reasons as its own),
    // and tells assistive technology, by then about a field the user has left: Orca says "Text
    // unselected." for it. The selection goes all the same, without the report.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselectUnreported();
    QLineEdit::focusOutEvent(event);
}

void TRxSpinEdit::deselectUnreported() {
    if (!hasSelectedText())
        return;
    // The line edit reports selection changes from its text engine's signal; that object is the
    // one child of this class.
    QObject* engine = nullptr;
    for (QObject* child : children())
        if (qstrcmp(child->metaObject()->className(), "QWidgetLineControl") == 0)
            engine = child;
    const QSignalBlocker quiet(engine);
    deselect();
    // The engine's repaint request went unheard too.
    update();
}

void TRxSpinEdit::mousePressEvent(QMouseEvent* event) {
    // The toolkit gives the focus before the press arrives; only a left click on the text keeps
    // the caret where it lands, any other way in selects the whole text.
    const bool justFocused = std::exchange(focusedByMouse_, false);
    const Half half = halfAt(event->position().toPoint());
    if (half == Half::None) {
        QLineEdit::mousePressEvent(event);
        if (justFocused && event->button() != Qt::LeftButton)
            selectAll();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    pressed_ = half;
    pointerOnPressed_ = true;
    stepOnce(half);
    repeat_.setInterval(kFirstRepeatMs);
    repeat_.start();
    update();
}

void TRxSpinEdit::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ != Half::None) {
        const bool on = halfAt(event->position().toPoint()) == pressed_;
        if (on != pointerOnPressed_) {
            pointerOnPressed_ = on;
            update();
        }
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void TRxSpinEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (pressed_ != Half::None) {
        if (event->button() == Qt::LeftButton) {
            pressed_ = Half::None;
            repeat_.stop();
            update();
        }
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // The selection clipboard pastes like any other paste.
        pasteChecked([this, event] { QLineEdit::mouseReleaseEvent(event); });
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TRxSpinEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click on the spin button is a second press there.
    if (halfAt(event->position().toPoint()) != Half::None) {
        mousePressEvent(event);
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void TRxSpinEdit::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void TRxSpinEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The spin button has no menu: only its left button does anything.
    if (halfAt(event->pos()) != Half::None) {
        event->accept();
        return;
    }
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's paste goes through the same check as the keyboard's. Its actions carry no
    // names; the paste entry is the one whose text is Qt's own "&Paste".
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == pasteText) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this,
                    [this] { pasteChecked([this] { paste(); }); });
        }
    }
    menu->popup(event->globalPos());
}

void TRxSpinEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    // Draw the two halves as small buttons with arrows.
    for (Half half : {Half::Up, Half::Down}) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = half == Half::Up ? upButtonRect() : downButtonRect();
        if (pressed_ == half && pointerOnPressed_)
            button.state |= QStyle::State_Sunken;
        else
            button.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &button, &painter, this);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = button.rect.adjusted(3, 1, -3, -1);
        style()->drawPrimitive(half == Half::Up ? QStyle::PE_IndicatorArrowUp
                                                : QStyle::PE_IndicatorArrowDown,
                               &arrow, &painter, this);
    }
}

void TRxSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    update();
}

} // namespace quorbel
