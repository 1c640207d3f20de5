#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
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

// One of the program's own pictures (ui/resources/*.rgba, made by tools/make_buttons.py and
// make_icon.py): width and height, 16 bits each, little-endian, then straight RGBA rows. Built
// without Qt's image readers, whose first use reads the description of every image-format plug-in
// installed, which would cost the start a few milliseconds. A null pixmap if the file is not one.
QPixmap resourcePicture(const QString& path);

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

// The log box: wraps at its width, no scroll bars, Tab moves on, Enter and Esc stay in it.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent);
    void Clear();
    // The line and a line break at the end of the text, with the caret after it and one step of
    // the undo history of its own. The view follows the caret the next time events are
    // processed (before the box is next painted), so a run of many lines lays out once.
    void appendLine(const QString& line);

    // While one lives, appended lines are held back and written together: before any message
    // box opens (its event loop paints the window) and when the last one ends. Each line stays
    // a step of the undo history of its own. The batch rename holds one for its run, in which
    // nothing else reaches the box.
    class Gathering {
    public:
        explicit Gathering(TMemo& memo);
        ~Gathering();
        Gathering(const Gathering&) = delete;
        Gathering& operator=(const Gathering&) = delete;

    private:
        TMemo& memo_;
        QMetaObject::Connection beforeBox_;
    };

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A line as it went into the text: its characters there, line break included.
    struct Written {
        QString line;
        int length;
    };
    void writeGathered();
    void writeEach(const QStringList& lines);
    void writeAtOnce(const QStringList& lines);
    void scheduleRefresh();
    void refreshView();
    bool refreshPending_ = false;
    int gathering_ = 0;
    QStringList gathered_;
    // While historyKnown_, the undo history holds exactly one step for each of these lines and
    // nothing else: the box was cleared in this gathering and nothing but its writes has changed
    // the text since (the document's revision says so).
    std::vector<Written> written_;
    bool historyKnown_ = false;
    int knownRevision_ = 0;
};

} // namespace quorbel
