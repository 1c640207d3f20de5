#include "ui/TMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "ui/ErrorDisplay.h"

namespace quorbel {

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
