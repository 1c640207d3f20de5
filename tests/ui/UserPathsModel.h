#pragma once

// The window as the user walks (UserPathsTest.cpp) expect it after each step: the list's entries,
// selection and focus mark, the focused control, the fields as text fields edit them, the boxes a
// step may and must bring, the files on disk and the log after a rename.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "tests/support/WindowFixture.h"

namespace quorbel::test::walk {

// A one-line field as any text field edits it.
struct LineModel {
    QString text;
    int cursor = 0;
    int anchor = 0; // the selection runs from anchor to cursor
    bool hasSelection() const { return anchor != cursor; }
    void selectAll() {
        anchor = 0;
        cursor = int(text.size());
    }
    void removeSelection() {
        const int from = std::min(anchor, cursor);
        text.remove(from, std::abs(anchor - cursor));
        cursor = anchor = from;
    }
    void insert(const QString& s) {
        removeSelection();
        text.insert(cursor, s);
        cursor = anchor = cursor + int(s.size());
    }
    void deleteForward() {
        if (hasSelection())
            removeSelection();
        else if (cursor < text.size())
            text.remove(cursor, 1);
    }
    void deleteBack() {
        if (hasSelection()) {
            removeSelection();
        } else if (cursor > 0) {
            text.remove(--cursor, 1);
            anchor = cursor;
        }
    }
    void home() { cursor = anchor = 0; }
    void end() { cursor = anchor = int(text.size()); }
};

struct NumberRules {
    qint64 minimum, maximum;
};
inline const NumberRules kRules[] = {{0, 10000000}, {1, 10000000}, {1, 10000000}};

// The field's whole-number reading: spaces, a sign, digits, nothing else, within 32 bits.
inline qint64 readNumber(const QString& text, const NumberRules& rules) {
    int i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    const int digitsFrom = i;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return rules.minimum;
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > 2147483648LL)
            return rules.minimum;
    }
    if (i == digitsFrom)
        return rules.minimum;
    value = negative ? -value : value;
    if (value > 2147483647LL)
        return rules.minimum;
    return value;
}

inline QString normalised(const QString& text, const NumberRules& rules) {
    return QString::number(std::clamp(readNumber(text, rules), rules.minimum, rules.maximum));
}

// The paste check's idea of a number: digits with at most one point, a sign, an exponent,
// spaces at either end. The texts the walk pastes keep clear of the corner cases.
inline bool readsAsFloat(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return re.match(text).hasMatch();
}

inline bool acceptedByNumberField(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
           c == QLatin1Char('-') || c.unicode() < 32;
}

struct Entry {
    QString caption, path;
    bool operator==(const Entry&) const = default;
};

inline QString fileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
inline QString folderPart(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}
inline QString extensionPart(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > path.lastIndexOf(QLatin1Char('/')) ? path.mid(dot) : QString();
}

// What stands on disk: path to content; a folder has no content.
struct Disk {
    std::map<QString, std::optional<QByteArray>> items;
    bool exists(const QString& p) const { return items.count(p) > 0; }
    bool isFolder(const QString& p) const { return exists(p) && !items.at(p); }
};

enum class BoxKind { NoName, CannotOpen, UnknownExtension, BadPicture };

inline const char* boxKindName(BoxKind k) {
    switch (k) {
    case BoxKind::NoName:
        return "no name";
    case BoxKind::CannotOpen:
        return "cannot open";
    case BoxKind::UnknownExtension:
        return "unknown extension";
    case BoxKind::BadPicture:
        return "bad picture";
    }
    return "?";
}

inline std::optional<BoxKind> kindOfBox(const Box& box) {
    if (box.caption == QStringLiteral("Kein Name"))
        return BoxKind::NoName;
    if (box.text.startsWith(QStringLiteral("Cannot open file")))
        return BoxKind::CannotOpen;
    if (box.text.startsWith(QStringLiteral("Unknown picture file extension")))
        return BoxKind::UnknownExtension;
    if (box.text.startsWith(QStringLiteral("JPEG error")))
        return BoxKind::BadPicture;
    return std::nullopt;
}

// The box a preview load of this path brings, if any.
inline std::optional<BoxKind> loadBox(const Disk& disk, const QString& path) {
    static const QStringList known = {"wmf", "emf",  "ico", "tiff", "tif",
                                      "bmp", "jpeg", "jpg", "png",  "gif"};
    if (!known.contains(extensionPart(path).mid(1), Qt::CaseInsensitive))
        return BoxKind::UnknownExtension;
    if (!disk.exists(path) || disk.isFolder(path))
        return BoxKind::CannotOpen;
    if (disk.items.at(path)->startsWith("not a picture"))
        return BoxKind::BadPicture;
    return std::nullopt;
}

enum class Focus {
    OpenBtn,
    ClearListBtn,
    NameEd,
    BeginNumEd,
    NumSchritteEd,
    RenameBtn,
    DezEd,
    Memo1,
    MoveUpBtn,
    MoveDownBtn,
    RemoveBtn,
    VorschauCheck,
    ListView1
};
inline const char* const kFocusNames[] = {
    "OpenBtn", "ClearListBtn", "NameEd",      "BeginNumEd", "NumSchritteEd", "RenameBtn", "DezEd",
    "Memo1",   "MoveUpBtn",    "MoveDownBtn", "RemoveBtn",  "VorschauCheck", "ListView1"};
constexpr int kFocusCount = 13;

inline std::optional<int> numberFieldOf(Focus f) {
    switch (f) {
    case Focus::BeginNumEd:
        return 0;
    case Focus::NumSchritteEd:
        return 1;
    case Focus::DezEd:
        return 2;
    default:
        return std::nullopt;
    }
}

inline bool isButton(Focus f) {
    return f == Focus::OpenBtn || f == Focus::ClearListBtn || f == Focus::MoveUpBtn ||
           f == Focus::MoveDownBtn || f == Focus::RemoveBtn || f == Focus::RenameBtn;
}

// The controls of each band in tab order: arrow keys on a button or the check box walk them.
inline std::vector<Focus> panelOf(Focus f) {
    static const std::vector<std::vector<Focus>> panels = {
        {Focus::OpenBtn, Focus::ClearListBtn},
        {Focus::NameEd, Focus::BeginNumEd, Focus::NumSchritteEd, Focus::RenameBtn, Focus::DezEd,
         Focus::Memo1},
        {Focus::MoveUpBtn, Focus::MoveDownBtn, Focus::RemoveBtn, Focus::VorschauCheck}};
    for (const auto& p : panels)
        if (std::find(p.begin(), p.end(), f) != p.end())
            return p;
    return {};
}

struct Model {
    std::vector<Entry> entries;
    std::optional<int> selected;
    std::optional<int> mark;
    Focus focus = Focus::OpenBtn;
    LineModel name;
    LineModel numbers[3] = {{QStringLiteral("1")}, {QStringLiteral("1")}, {QStringLiteral("4")}};
    bool preview = true;
    Disk disk;
    int refused = 0;
    QStringList log; // the log box after the last rename
    bool logKnown = false;

    // Boxes of the step: those it may bring, and those it must.
    std::set<BoxKind> allowed, required;

    int count() const { return int(entries.size()); }

    void noteSelectedLoad() {
        if (preview && selected)
            if (auto k = loadBox(disk, entries[*selected].path))
                allowed.insert(*k);
    }
    // A report that reloads the selected picture, and must show its box.
    void reportLoad() {
        if (preview && selected)
            if (auto k = loadBox(disk, entries[*selected].path)) {
                allowed.insert(*k);
                required.insert(*k);
            }
    }

    void select(std::optional<int> row) {
        if (row == selected)
            return;
        selected = row;
        reportLoad();
    }

    void setFocus(Focus f, bool byMouse) {
        if (f == focus)
            return;
        if (auto n = numberFieldOf(focus)) {
            LineModel& field = numbers[*n];
            const QString t = normalised(field.text, kRules[*n]);
            if (t != field.text) {
                field.text = t;
                field.end();
            }
        }
        focus = f;
        LineModel* line = f == Focus::NameEd ? &name
                          : numberFieldOf(f) ? &numbers[*numberFieldOf(f)]
                                             : nullptr;
        if (line && !byMouse)
            line->selectAll();
        // Given the focus by a key, the list puts its mark on the first row if it has none.
        if (f == Focus::ListView1 && !byMouse && !mark && count() > 0)
            userMoves(0, selected);
    }

    // The user's click or key puts the mark and the selection here. Every entry whose state
    // changes reports once, and each report reloads the selected picture.
    void userMoves(std::optional<int> newMark, std::optional<int> newSelected) {
        std::set<int> selectionRows, markRows;
        if (newSelected != selected)
            for (auto r : {selected, newSelected})
                if (r)
                    selectionRows.insert(*r);
        if (newMark != mark)
            for (auto r : {mark, newMark})
                if (r && !selectionRows.count(*r))
                    markRows.insert(*r);
        mark = newMark;
        select(newSelected);
        if (!markRows.empty())
            reportLoad();
    }

    void clear() {
        entries.clear();
        selected.reset();
        mark.reset();
    }

    void removeSelected() {
        if (!selected)
            return;
        const int row = *selected;
        entries.erase(entries.begin() + row);
        selected.reset();
        if (mark) {
            if (*mark > row)
                --*mark;
            else if (*mark == row && row >= count())
                mark = count() > 0 ? std::optional<int>(count() - 1) : std::nullopt;
        }
    }

    void move(int delta) {
        if (!selected)
            return;
        const int i = *selected, j = i + delta;
        if (j < 0 || j >= count())
            return;
        // Caption and path of both rows, then the selection: each caption change reloads.
        const Entry mine = entries[i];
        if (entries[i].caption != entries[j].caption) {
            entries[i].caption = entries[j].caption;
            noteSelectedLoad();
        }
        entries[i].path = entries[j].path;
        if (entries[j].caption != mine.caption) {
            entries[j].caption = mine.caption;
            noteSelectedLoad();
        }
        entries[j].path = mine.path;
        select(j);
    }

    void append(const QStringList& paths) {
        for (const QString& p : paths)
            entries.push_back({fileNamePart(p), p});
        noteSelectedLoad(); // each new caption reports and reloads the selected picture
        if (!paths.isEmpty())
            reportLoad();
    }

    void rename(const QString& root) {
        if (name.text.isEmpty()) {
            allowed.insert(BoxKind::NoName);
            required.insert(BoxKind::NoName);
            return;
        }
        noteSelectedLoad();
        const qint64 first = numbers[0].text.toLongLong();
        const qint64 step = numbers[1].text.toLongLong();
        const qint64 digits = numbers[2].text.toLongLong();
        log.clear();
        logKnown = true;
        for (int x = 0; x < count(); ++x) {
            const QString number = QString::number(first + x * step);
            const qint64 zeros = std::max<qint64>(0, digits - number.size());
            Entry& e = entries[x];
            const QString folder = folderPart(e.path), ext = extensionPart(e.path);
            const qint64 length =
                folder.size() + name.text.size() + zeros + number.size() + ext.size();
            const bool movable = length <= 4095;
            QString target = folder + name.text;
            if (movable || zeros <= 64)
                target += QString(zeros, QLatin1Char('0'));
            else
                target += QStringLiteral("[%1 × 0]").arg(zeros);
            target += number + ext;
            // A rename onto the file's own name is done, as on Windows: nothing changes.
            if (movable && target == e.path && disk.exists(target))
                continue;
            if (movable && canMove(root, e.path, target)) {
                disk.items[target] = disk.items[e.path];
                disk.items.erase(e.path);
                e.path = target;
                const QString caption = fileNamePart(target);
                if (caption != e.caption) {
                    e.caption = caption;
                    noteSelectedLoad();
                }
            } else {
                log << QStringLiteral("Fehler: Konnte die Datei %1 nicht in %2 umbenennen.")
                           .arg(test::native(e.path), test::native(target));
            }
        }
        noteSelectedLoad();
    }

    bool canMove(const QString& root, const QString& from, const QString& to) const {
        if (!disk.exists(from) || disk.exists(to))
            return false;
        const QString parent = folderPart(to).chopped(1);
        if (parent != root && !disk.isFolder(parent))
            return false;
        if (fileNamePart(to).toUtf8().size() > 255)
            return false;
        return !to.startsWith(from + QLatin1Char('/'));
    }
};

} // namespace quorbel::test::walk
