#pragma once

#include <QLineEdit>
#include <QTimer>

#include <functional>

#include "core/NumberField.h"
#include "ui/Controls.h"

namespace quorbel {

// A bounded whole-number field with a spin button at its right end. Its only state is its text;
// the value is read from the text each time it is asked for.
class TRxSpinEdit : public QLineEdit {
    Q_OBJECT
public:
    TRxSpinEdit(QWidget* parent, const NumberFieldSettings& settings);

    double Value() const;
    void setValue(double value);
    NumberBounds bounds() const { return settings_.bounds; }

    // Geometry of the spin button's halves, in widget coordinates.
    QRect upButtonRect() const;
    QRect downButtonRect() const;

    // Whether a press may give this field the focus: every press but one of another button than
    // the left on the spin button, which does nothing at all.
    bool takesClickFocus(const QMouseEvent& press) const;

    static constexpr int kFirstRepeatMs = 400;
    static constexpr int kRepeatMs = 100;

Q_SIGNALS:
    // A typed character was refused (and the system beeped).
    void characterRefused();
    // The number the text stands for changed; assistive technology has been told.
    void valueChanged(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Half { None, Up, Down };
    Half halfAt(const QPoint& pos) const;
    QRect buttonRect() const;
    void stepOnce(Half half);
    void repeatStep();
    // Runs one way of pasting, then undoes it if the text no longer reads as a number.
    void pasteChecked(const std::function<void()>& insert);
    void normalise();
    // Clears the selection without telling assistive technology (see focusOutEvent).
    void deselectUnreported();
    // Tells of the value if it differs from the one told last.
    void announceValue();

    NumberFieldSettings settings_;
    QTimer repeat_;
    Half pressed_ = Half::None;
    bool pointerOnPressed_ = false;
    bool focusedByMouse_ = false;
    FieldFocus focus_;
    double reportedValue_ = 0;
    bool holdingValue_ = false;
};

} // namespace quorbel
