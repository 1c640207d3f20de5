#include "Controls.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QResource>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "ErrorDisplay.h"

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

QPixmap resourcePicture(const QString& path) {
    const QByteArray bytes = QResource(path).uncompressedData();
    if (bytes.size() < 4)
        return {};
    const auto byte = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
    const int width = byte(0) | byte(1) << 8;
    const int height = byte(2) | byte(3) << 8;
    if (bytes.size() != 4 + qsizetype{width} * height * 4)
        return {};
    // A copy of its own: the bytes go at the return.
    return QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(bytes.constData()) + 4, width,
                                     height, width * 4, QImage::Format_RGBA8888)
                                  .copy());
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

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // Dropped text (a file manager's file:// names) has no place in the log.
    setAcceptDrops(false);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    // Esc stays with the box rather than travelling on to the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

namespace {

// A line written with the undo history off, as the step the history would have kept for it. By
// the time the history undoes it, the text is as it was right after the line went in: its
// characters are the last ones before the end.
class LineStep final : public QAbstractUndoItem {
public:
    LineStep(QTextDocument* document, QString line, int length)
        : document_(document), line_(std::move(line)), length_(length) {}

    void undo() override {
        QTextCursor cursor(document_);
        cursor.movePosition(QTextCursor::End);
        cursor.setPosition(cursor.position() - length_, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }

    void redo() override {
        QTextCursor cursor(document_);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(line_ + QLatin1Char('\n'));
    }

private:
    QTextDocument* document_;
    QString line_;
    int length_;
};

// A cursor at the end of the text. A cursor moved to the end lays out the line it lands on to
// remember its column; made on the last line, which is empty after an appended line, it is at
// the end already.
QTextCursor endCursor(QTextDocument* document) {
    const QTextBlock last = document->lastBlock();
    QTextCursor cursor(last);
    if (last.length() > 1)
        cursor.movePosition(QTextCursor::End);
    return cursor;
}

// A control character (line breaks among them) or one of the paragraph and frame marks.
bool breaksParagraph(QChar c) {
    return c.unicode() < u' ' || c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 ||
           c.unicode() == 0xFDD1;
}

} // namespace

void TMemo::Clear() {
    clear();
    written_.clear();
    historyKnown_ = gathering_ > 0;
    knownRevision_ = document()->revision();
}

void TMemo::appendLine(const QString& line) {
    if (gathering_ > 0)
        gathered_.append(line);
    else
        writeEach({line});
}

TMemo::Gathering::Gathering(TMemo& memo) : memo_(memo) {
    ++memo_.gathering_;
    if (ErrorDisplay* display = errorDisplay())
        beforeBox_ = connect(display, &ErrorDisplay::messageBoxOpening, &memo_,
                             [&memo] { memo.writeGathered(); });
}

TMemo::Gathering::~Gathering() {
    disconnect(beforeBox_);
    if (--memo_.gathering_ > 0)
        return;
    memo_.writeGathered();
    memo_.written_ = {};
    memo_.historyKnown_ = false;
}

void TMemo::writeGathered() {
    if (gathered_.isEmpty())
        return;
    const QStringList lines = std::exchange(gathered_, {});
    if (historyKnown_ && document()->revision() != knownRevision_) {
        historyKnown_ = false;
        written_ = {};
    }
    // Writing at once empties the history and gives every line of the gathering its step again:
    // a small cost per line written before, far below what a line written on its own costs.
    if (historyKnown_ && written_.size() <= 8 * std::size_t(lines.size()))
        writeAtOnce(lines);
    else
        writeEach(lines);
    if (historyKnown_)
        knownRevision_ = document()->revision();
}

void TMemo::writeEach(const QStringList& lines) {
    QTextDocument* document = this->document();
    for (const QString& line : lines) {
        QTextCursor cursor = endCursor(document);
        const int before = document->characterCount();
        {
            // The view answers every size report of the layout by laying out and scrolling
            // again: with word wrap that is most of the cost of a line. It hears of the new size
            // once, in refreshView.
            const QSignalBlocker hold(document->documentLayout());
            // In an edit block the insert does not lay the new line out either. The block is one
            // step of the undo history, as the insert alone was, and undoing it puts the caret
            // where the block began: at the end.
            cursor.beginEditBlock();
            cursor.insertText(line + QLatin1Char('\n'));
            cursor.endEditBlock();
        }
        if (historyKnown_)
            written_.push_back({line, document->characterCount() - before});
        // A caret at the end moves on with the text by itself; one the user left elsewhere is
        // put after the new line, as each append always has.
        if (textCursor() != cursor)
            setTextCursor(cursor);
    }
    scheduleRefresh();
}

void TMemo::writeAtOnce(const QStringList& lines) {
    QTextDocument* document = this->document();
    QTextCursor cursor = endCursor(document);
    {
        const QSignalBlocker hold(document->documentLayout());
        // Without the history the inserts record nothing, and the one edit block tells the
        // widget of the change once. Turning the history off empties it: it held only the steps
        // of written_, which are made again below.
        document->setUndoRedoEnabled(false);
        cursor.beginEditBlock();
        // Lines without a character that the insert turns into a paragraph break (a CR LF into
        // one) take their length plus the line break: they go in joined, in one insert.
        QString joined;
        for (const QString& line : lines) {
            if (std::none_of(line.begin(), line.end(), breaksParagraph)) {
                joined += line;
                joined += QLatin1Char('\n');
                written_.push_back({line, int(line.size()) + 1});
                continue;
            }
            if (!joined.isEmpty()) {
                cursor.insertText(joined);
                joined.clear();
            }
            const int before = document->characterCount();
            cursor.insertText(line + QLatin1Char('\n'));
            written_.push_back({line, document->characterCount() - before});
        }
        if (!joined.isEmpty())
            cursor.insertText(joined);
        cursor.endEditBlock();
        // The text is unmodified where the history begins, the cleared box, as when each line
        // took its own step: undoing every line leaves it unmodified again.
        document->setModified(false);
        document->setUndoRedoEnabled(true);
    }
    for (const Written& w : written_)
        document->appendUndoItem(new LineStep(document, w.line, w.length));
    // An edit block without an edit has the document compare its history with that point again:
    // it is modified now.
    cursor.beginEditBlock();
    cursor.endEditBlock();
    if (textCursor() != cursor)
        setTextCursor(cursor);
    scheduleRefresh();
}

void TMemo::scheduleRefresh() {
    if (!refreshPending_) {
        refreshPending_ = true;
        QMetaObject::invokeMethod(this, &TMemo::refreshView, Qt::QueuedConnection);
    }
}

void TMemo::refreshView() {
    refreshPending_ = false;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    Q_EMIT layout->documentSizeChanged(layout->documentSize());
    Q_EMIT layout->update();
    // The box follows the end of the text.
    ensureCursorVisible();
}

} // namespace quorbel
