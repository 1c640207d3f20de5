#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <vector>

class QKeyEvent;

namespace quorbel {

// A band of the window: no caption, border or bevel, the button-face colour.
class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
};

// Arrow keys on a button or check box move the focus among the controls of its own panel.
bool moveFocusWithinPanel(QWidget* from, bool forward);
// Handles an arrow key for a button or check box; false for any other key.
bool handlePanelArrow(QWidget* from, QKeyEvent* event);

enum class TBitBtnKind { bkCustom, bkCancel, bkAll };

// A push button with a picture left of its caption. bkCancel makes it a cancel button, the kind
// Esc clicks; no kind makes a default button. Enter clicks it only while it has the focus.
class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    TBitBtn(QWidget* parent, const QString& caption, TBitBtnKind kind,
            const QString& customImage = {});
    bool Cancel() const { return kind_ == TBitBtnKind::bkCancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TBitBtnKind kind_;
};

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    TCheckBox(QWidget* parent, const QString& caption);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Tells entering a field from another control from the focus only coming back to it: after the
// field's own context menu, or when the window is active again after another program or a
// message box took the activation from the field. Coming back keeps the caret and the
// selection; only leaving for another control normalises a numbering field.
class FieldFocus {
public:
    // The field lost the focus: true when it went to another control.
    bool leaves(Qt::FocusReason reason);
    // The field got the focus: true when it came from another control (or from nowhere, as
    // when a window first shows).
    bool enters(Qt::FocusReason reason);

private:
    bool away_ = false;
};

// One-line edit that selects its whole text whenever it gets the focus from another control
// other than by a click. Takes no drops.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    FieldFocus focus_;
};

} // namespace quorbel
