#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class QKeyEvent;

namespace quorbel {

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
