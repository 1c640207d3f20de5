#include "ui/Controls.h"

#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>

#include <limits>

#include "ui/ResourcePicture.h"

namespace quorbel {

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
    setFocusPolicy(Qt::NoFocus);
}

bool handlePanelArrow(QWidget* from, QKeyEvent* event) {
    bool forward = false;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        forward = true;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        break;
    default:
        return false;
    }
    // With Alt held an arrow key means nothing here.
    if (!(event->modifiers() & Qt::AltModifier))
        moveFocusWithinPanel(from, forward);
    return true;
}

bool moveFocusWithinPanel(QWidget* from, bool forward) {
    QWidget* panel = from->parentWidget();
    if (!panel)
        return false;
    // The panel's tab stops in tab order, taken from the window's focus chain. A control that
    // only lies outside the visible part of its panel still counts.
    QList<QWidget*> stops;
    QWidget* w = from;
    do {
        if (w->parentWidget() == panel && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(w->window()))
            stops.append(w);
        w = w->nextInFocusChain();
    } while (w && w != from);
    if (stops.size() < 2)
        return true;
    // stops begins with `from`, so the next is [1] and the previous is the last.
    QWidget* target = forward ? stops[1] : stops.last();
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

namespace {

QIcon stockIcon(const QString& twoImages) {
    // Stock pictures hold the normal look and the disabled look side by side.
    const QPixmap both = resourcePicture(twoImages);
    const int half = both.width() / 2;
    QIcon icon;
    icon.addPixmap(both.copy(0, 0, half, both.height()), QIcon::Normal);
    icon.addPixmap(both.copy(half, 0, both.width() - half, both.height()), QIcon::Disabled);
    return icon;
}

} // namespace

TBitBtn::TBitBtn(QWidget* parent, const QString& caption, TBitBtnKind kind,
                 const QString& customImage)
    : QPushButton(caption, parent), kind_(kind) {
    QIcon icon;
    QSize size(32, 32);
    switch (kind) {
    case TBitBtnKind::bkCancel:
        icon = stockIcon(QStringLiteral(":/bbcancel.rgba"));
        size = QSize(18, 18);
        break;
    case TBitBtnKind::bkAll:
        icon = stockIcon(QStringLiteral(":/bball.rgba"));
        size = QSize(18, 19);
        break;
    case TBitBtnKind::bkCustom:
        if (!customImage.isEmpty())
            icon = QIcon(resourcePicture(customImage));
        break;
    }
    setIcon(icon);
    setIconSize(size);
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

void TBitBtn::keyPressEvent(QKeyEvent* event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        mods == Qt::NoModifier) {
        click();
        return;
    }
    if (handlePanelArrow(this, event))
        return;
    QPushButton::keyPressEvent(event);
}

TCheckBox::TCheckBox(QWidget* parent, const QString& caption) : QCheckBox(caption, parent) {
    setTristate(false);
    setFocusPolicy(Qt::StrongFocus);
}

void TCheckBox::keyPressEvent(QKeyEvent* event) {
    if (handlePanelArrow(this, event))
        return;
    QCheckBox::keyPressEvent(event);
}

namespace {

bool awayForAWhile(Qt::FocusReason reason) {
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

} // namespace

bool FieldFocus::leaves(Qt::FocusReason reason) {
    away_ = awayForAWhile(reason);
    return !away_;
}

bool FieldFocus::enters(Qt::FocusReason reason) {
    return !(std::exchange(away_, false) && awayForAWhile(reason));
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
    // Photos dragged from a file manager that miss the list would leave their file:// names
    // here, and every rename would fail on the slash.
    setAcceptDrops(false);
}

void TEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Only entering the field from another control selects the text; coming back to it, the
    // user goes on typing where the caret was.
    if (focus_.enters(event->reason()) && event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    focus_.leaves(event->reason());
    QLineEdit::focusOutEvent(event);
}

} // namespace quorbel
