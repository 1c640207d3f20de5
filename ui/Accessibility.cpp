/*
 * Tells Qt's accessibility layer how to present three of the program's widget classes, and
 * presents the numbering field as a spin button with both a value and a text interface. Qt passes
 * each object to the factory with its class name as the key. Any unmatched key returns nullptr, so
 * Qt falls back to its own interface. The spin-edit wrapper keeps no state: every answer is read
 * live from the widget through field().
 */
#include "ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/TRxSpinEdit.h"

namespace quorbel {

namespace {

// A numbering field: a spin button whose value is the field's number and whose text is the
// field's text, so a screen reader can read both, and the characters as the caret moves.
class AccessibleSpinEdit final : public QAccessibleWidget,
                                 public QAccessibleValueInterface,
                                 public QAccessibleTextInterface {
public:
    explicit AccessibleSpinEdit(TRxSpinEdit* field)
        : QAccessibleWidget(field, QAccessible::SpinBox) {}

    TRxSpinEdit* field() const { return static_cast<TRxSpinEdit*>(widget()); }

    // Qt asks for each interface by type. Returning this object cast to the matching base lets one
    // object answer both value and text queries. Other types go to the widget base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Editable follows the widget's read-only flag. Selectable text is always set because the
        // text interface reports selections.
        s.editable = !field()->isReadOnly();
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        // The name comes from the label tied to the field; the value is the text as typed.
        if (t == QAccessible::Value)
            return field()->text();
        return QAccessibleWidget::text(t);
    }

    // Value: the number the field stands for now, within its bounds, one by one.
    QVariant currentValue() const override { return field()->Value(); }
    void setCurrentValue(const QVariant& value) override { field()->setValue(value.toDouble()); }
    QVariant maximumValue() const override {
        return static_cast<double>(field()->bounds().maximum);
    }
    QVariant minimumValue() const override {
        return static_cast<double>(field()->bounds().minimum);
    }
    QVariant minimumStepSize() const override { return 1.0; }

    // Text: read only; typing goes through the field's own checks.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // Only selection index 0 exists. For any other index, or when nothing is selected, both
        // offsets stay 0. With "12345" and "34" selected, the offsets are 2 and 4.
        if (selectionIndex != 0 || !field()->hasSelectedText())
            return;
        *startOffset = field()->selectionStart();
        *endOffset = *startOffset + static_cast<int>(field()->selectedText().size());
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            field()->deselect();
    }
    // Turns the end offset into a length: offsets 1 and 4 select three characters starting at 1.
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            field()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    // mid takes a length, so for "0042" the offsets 1 and 3 give "04".
    QString text(int startOffset, int endOffset) const override {
        return field()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(field()->text().size()); }
    // No geometry is offered: an empty rectangle, -1 for no offset, and scrolling does nothing.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // An empty range at the offset reports no attributes.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }
};

QAccessibleInterface* factory(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    // The casts depend on the key being the object's class name, which must match the namespaced
    // class exactly.
    if (key == QLatin1String("quorbel::TRxSpinEdit"))
        return new AccessibleSpinEdit(static_cast<TRxSpinEdit*>(object));
    if (key == QLatin1String("quorbel::TImage"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    if (key == QLatin1String("quorbel::TMainForm"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibility() {
    // A function-local static is initialised once, even across threads, so repeated calls never
    // install the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace quorbel
