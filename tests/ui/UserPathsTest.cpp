// Random walks through the window the way a user takes it: clicks on rows, empty space and every
// button, the list and field keys, typing and pasting, appends through the dialog's seam and
// renames in a temporary folder. Every step is a real input event at the control's real place,
// sent through the window, and after every step the window is checked against a model of its
// own that this test keeps: entries, selection and focus mark, the focused control, the fields,
// the message boxes, and after a rename the files on disk and the log.
//
// QUORBEL_WALK_SEEDS ("1-3" or "7") and QUORBEL_WALK_STEPS choose the walks. A failing walk is
// shrunk to the shortest sequence that still fails, and printed in the form the regression table
// below takes.

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "MainUnit.h"
#include "TestMain.h"
#include "WindowFixture.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

// ---- What a user does ------------------------------------------------------------------------

enum class Act {
    ClickRow,       // a: which visible row
    DoubleClickRow, // a: which visible row
    ClickBelowRows,
    Button,      // a: which button; b: the dialog's answer, should it open
    SpinButton,  // a: which field; b: 0 up, 1 down
    Key,         // a: which key; b: the dialog's answer, should the key open it
    TypeName,    // a: which text
    TypeNumber,  // a: which field; b: which text
    PasteName,   // a: which text
    PasteNumber, // a: which field; b: which text
};

struct Action {
    Act act;
    int a = 0;
    int b = 0;
};

const char* const kActNames[] = {
    "click-row", "double-click-row", "click-below", "button",     "spin",
    "key",       "type-name",        "type-number", "paste-name", "paste-number"};

const char* const kButtons[] = {"OpenBtn",   "ClearListBtn", "MoveUpBtn",    "MoveDownBtn",
                                "RemoveBtn", "RenameBtn",    "VorschauCheck"};
const char* const kFields[] = {"BeginNumEd", "NumSchritteEd", "DezEd"};

struct KeyDef {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text; // what X11 sends with it
    const char* name;
};
const KeyDef kKeys[] = {
    {Qt::Key_Up, Qt::NoModifier, "", "Up"},
    {Qt::Key_Down, Qt::NoModifier, "", "Down"},
    {Qt::Key_Home, Qt::NoModifier, "", "Home"},
    {Qt::Key_End, Qt::NoModifier, "", "End"},
    {Qt::Key_PageUp, Qt::NoModifier, "", "PageUp"},
    {Qt::Key_PageDown, Qt::NoModifier, "", "PageDown"},
    {Qt::Key_Space, Qt::NoModifier, " ", "Space"},
    {Qt::Key_Tab, Qt::NoModifier, "\t", "Tab"},
    {Qt::Key_Backtab, Qt::ShiftModifier, "", "Shift+Tab"},
    {Qt::Key_Escape, Qt::NoModifier, "\x1b", "Esc"},
    {Qt::Key_Return, Qt::NoModifier, "\r", "Enter"},
    {Qt::Key_Delete, Qt::NoModifier, "\x7f", "Delete"},
    {Qt::Key_Backspace, Qt::NoModifier, "\b", "Backspace"},
};

#ifdef _WIN32
// Names with a slash or backslash are walked on Linux only: the model's folders are POSIX ones,
// and on Windows both characters end a folder on disk while the list splits names at
// backslashes only.
const QString kNames[] = {
    QStringLiteral("Urlaub"),       QString(),
    QStringLiteral("Ferien Tag"),   QStringLiteral("Fähre"),
    QStringLiteral("x y"),          QStringLiteral("x.y"),
    QString(300, QLatin1Char('n')), QStringLiteral("B"),
};
#else
const QString kNames[] = {
    QStringLiteral("Urlaub"),       QString(),
    QStringLiteral("Ferien Tag"),   QStringLiteral("sub/Fähre"),
    QStringLiteral("x\\y"),         QStringLiteral("nope/x"),
    QString(300, QLatin1Char('n')), QStringLiteral("B"),
};
#endif
const QString kNumberTexts[] = {
    QStringLiteral("5"),           QStringLiteral("0"),        QStringLiteral("-5"),
    QStringLiteral("007"),         QStringLiteral("+5"),       QStringLiteral("1-2"),
    QStringLiteral("99999999999"), QStringLiteral("20000000"), QStringLiteral("1.5"),
    QStringLiteral("a3"),          QStringLiteral(" 3"),       QStringLiteral("12"),
    QStringLiteral("2"),           QStringLiteral(""),
};
const QString kPasteTexts[] = {
    QStringLiteral("12"),   QStringLiteral("abc"),
    QStringLiteral("-7"),   QStringLiteral("1.5"),
    QStringLiteral("1e3"),  QStringLiteral("99999999999"),
    QStringLiteral(" 42 "), QString(),
    QStringLiteral("3x"),   QStringLiteral("4"),
};

template <typename T, std::size_t N> constexpr int count(const T (&)[N]) {
    return static_cast<int>(N);
}

QString describe(const Action& x) {
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(kActNames[static_cast<int>(x.act)]))
        .arg(x.a)
        .arg(x.b);
}

QString describe(const std::vector<Action>& xs) {
    QStringList parts;
    for (const Action& x : xs)
        parts << describe(x);
    return parts.join(QStringLiteral("; "));
}

std::vector<Action> parse(const QString& text) {
    std::vector<Action> out;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList w = part.simplified().split(QLatin1Char(' '));
        for (int i = 0; i < count(kActNames); ++i)
            if (w.value(0) == QLatin1String(kActNames[i]))
                out.push_back({static_cast<Act>(i), w.value(1).toInt(), w.value(2).toInt()});
    }
    return out;
}

Action randomAction(QRandomGenerator& rng) {
    // Weights: mostly the list and its buttons, where the selection lives.
    static const std::pair<Act, int> weights[] = {
        {Act::ClickRow, 14},  {Act::DoubleClickRow, 3}, {Act::ClickBelowRows, 3},
        {Act::Button, 22},    {Act::SpinButton, 4},     {Act::Key, 30},
        {Act::TypeName, 4},   {Act::TypeNumber, 6},     {Act::PasteName, 2},
        {Act::PasteNumber, 4}};
    int total = 0;
    for (const auto& w : weights)
        total += w.second;
    int pick = static_cast<int>(rng.bounded(total));
    Act act = Act::Key;
    for (const auto& w : weights) {
        if (pick < w.second) {
            act = w.first;
            break;
        }
        pick -= w.second;
    }
    const int a = static_cast<int>(rng.bounded(64));
    const int b = static_cast<int>(rng.bounded(64));
    return {act, a, b};
}

// ---- The model -------------------------------------------------------------------------------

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
const NumberRules kRules[] = {{0, 10000000}, {1, 10000000}, {1, 10000000}};

// The field's whole-number reading: spaces, a sign, digits, nothing else, within 32 bits.
qint64 readNumber(const QString& text, const NumberRules& rules) {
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

QString normalised(const QString& text, const NumberRules& rules) {
    return QString::number(std::clamp(readNumber(text, rules), rules.minimum, rules.maximum));
}

// The paste check's idea of a number: digits with at most one point, a sign, an exponent,
// spaces at either end. The texts the walk pastes keep clear of the corner cases.
bool readsAsFloat(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return re.match(text).hasMatch();
}

bool acceptedByNumberField(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
           c == QLatin1Char('-') || c.unicode() < 32;
}

struct Entry {
    QString caption, path;
    bool operator==(const Entry&) const = default;
};

QString fileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
QString folderPart(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}
QString extensionPart(const QString& path) {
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

const char* boxKindName(BoxKind k) {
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

std::optional<BoxKind> kindOfBox(const Box& box) {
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
std::optional<BoxKind> loadBox(const Disk& disk, const QString& path) {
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
const char* const kFocusNames[] = {
    "OpenBtn", "ClearListBtn", "NameEd",      "BeginNumEd", "NumSchritteEd", "RenameBtn", "DezEd",
    "Memo1",   "MoveUpBtn",    "MoveDownBtn", "RemoveBtn",  "VorschauCheck", "ListView1"};
constexpr int kFocusCount = 13;

std::optional<int> numberFieldOf(Focus f) {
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

bool isButton(Focus f) {
    return f == Focus::OpenBtn || f == Focus::ClearListBtn || f == Focus::MoveUpBtn ||
           f == Focus::MoveDownBtn || f == Focus::RemoveBtn || f == Focus::RenameBtn;
}

// The controls of each band in tab order: arrow keys on a button or the check box walk them.
std::vector<Focus> panelOf(Focus f) {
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
#ifdef _WIN32
            // Windows takes a rename onto the file's own name as done: nothing changes.
            if (movable && target == e.path && disk.exists(target))
                continue;
#endif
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

// ---- The walk --------------------------------------------------------------------------------

struct Failure {
    int step;
    QString what;
};

class Walk {
public:
    Walk() {
        root = QDir(dir.path()).canonicalPath();
        makeFiles();
        form = std::make_unique<TMainForm>();
        // Tall enough to show the "Vorschau" box below the button column, so it can be clicked.
        form->resize(form->width(), form->height() + 30);
        form->show();
        form->activateWindow();
        active = QTest::qWaitForWindowActive(form.get());
        window = form->windowHandle();
        spies.reset(new std::vector<std::unique_ptr<QSignalSpy>>);
        for (const char* f : kFields)
            spies->push_back(
                std::make_unique<QSignalSpy>(field(f), &TRxSpinEdit::characterRefused));
        TOpenPictureDialog::setRunner([this](TOpenPictureDialog& d) { return answerDialog(d); });
    }
    ~Walk() { TOpenPictureDialog::setRunner({}); }

    // Runs the actions; the first step that breaks a rule ends the walk.
    std::optional<Failure> run(const std::vector<Action>& actions) {
        if (!active)
            return Failure{-1, QStringLiteral("the window never became active")};
        if (auto problem = check())
            return Failure{-1, *problem};
        for (std::size_t i = 0; i < actions.size(); ++i) {
            recorder.boxes.clear();
            model.allowed.clear();
            model.required.clear();
            perform(actions[i]);
            QCoreApplication::processEvents();
            if (auto problem = check())
                return Failure{int(i), describe(actions[i]) + QStringLiteral(": ") + *problem};
        }
        return std::nullopt;
    }

private:
    QTemporaryDir dir;
    QString root;
    BoxRecorder recorder;
    std::unique_ptr<TMainForm> form;
    QWindow* window = nullptr;
    std::unique_ptr<std::vector<std::unique_ptr<QSignalSpy>>> spies;
    Model model;
    int dialogAnswer = 0;
    bool active = false;

    TRxSpinEdit* field(const char* name) const { return form->findChild<TRxSpinEdit*>(name); }
    QWidget* widget(Focus f) const {
        return form->findChild<QWidget*>(QLatin1String(kFocusNames[int(f)]));
    }

    void makeFiles() {
        const auto put = [this](const QString& name, QByteArray bytes) {
            QFile f(root + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            model.disk.items[f.fileName()] = bytes;
        };
        const auto fixture = [](const char* name) {
            QFile f(QStringLiteral(QUORBEL_TEST_DATA "/") + QLatin1String(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Each file ends in its own name, so every content on disk is told apart.
        put(QStringLiteral("a.jpg"), fixture("jpeg_grey.jpg") + "a");
        put(QStringLiteral("b.png"), fixture("png_alpha.png") + "b");
        put(QStringLiteral("c.jpg"), fixture("jpeg_rows.jpg") + "c");
        put(QStringLiteral("d.gif"), fixture("gif_transparent.gif") + "d");
        put(QStringLiteral("notes.txt"), "notes");
        put(QStringLiteral("bad.jpg"), "not a picture");
        for (const char* folder : {"sub", "dir.png"}) {
            QDir(root).mkdir(QLatin1String(folder));
            model.disk.items[root + QLatin1Char('/') + QLatin1String(folder)] = std::nullopt;
        }
        put(QStringLiteral("sub/e.jpg"), fixture("jpeg_grey.jpg") + "e");
    }

    // The names the dialog hands back: a run of what stands on disk now, a missing file and the
    // empty folder, wrapping round; some answers are a cancel.
    QStringList dialogChoice(int answer) const {
        if (answer % 9 == 8)
            return {};
        QStringList pool;
        for (const auto& [path, content] : model.disk.items)
            if (content || path.endsWith(QStringLiteral(".png")))
                pool << path;
        pool << root + QStringLiteral("/missing.jpg");
        QStringList chosen;
        const int n = 1 + answer % 4;
        for (int i = 0; i < n; ++i)
            chosen << pool[(answer / 4 + i) % pool.size()];
        return chosen;
    }

    bool answerDialog(TOpenPictureDialog& d) {
        // The model names files with slashes; the system's dialog with the platform's separators.
        d.Files = test::native(dialogChoice(dialogAnswer));
        return !d.Files.isEmpty();
    }

    QPoint inWindow(QWidget* w, QPoint p) const { return w->mapTo(form.get(), p); }

    std::vector<int> visibleRows() const {
        std::vector<int> rows;
        QTreeView* view = form->ListView1;
        const QRect area = view->viewport()->rect();
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const QRect rect = view->visualRect(view->model()->index(r, 0));
            if (area.contains(rect.center()))
                rows.push_back(r);
        }
        return rows;
    }

    void clickField(QWidget* w) {
        // On the text, clear of the spin button.
        QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(w, QPoint(8, w->height() / 2)));
    }

    void sendKey(const KeyDef& k) {
        QTest::sendKeyEvent(QTest::Press, window, k.key, QString::fromLatin1(k.text), k.mods);
        QTest::sendKeyEvent(QTest::Release, window, k.key, QString::fromLatin1(k.text), k.mods);
    }

    void typeText(const QString& text) {
        for (QChar c : text) {
            const Qt::Key key =
                c.isLetter() ? Qt::Key(c.toUpper().unicode()) : Qt::Key(c.unicode());
            QTest::sendKeyEvent(QTest::Press, window, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, window, key, QString(c), Qt::NoModifier);
        }
    }

    void selectAllByKeys() {
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_A, QString(), Qt::ControlModifier);
    }

    void clickControl(Focus f) {
        QWidget* w = widget(f);
        QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(w, w->rect().center()));
    }

    // A button clicked, by the mouse or by a key.
    void pressButtonInModel(Focus f, int answer) {
        switch (f) {
        case Focus::OpenBtn:
            model.append(dialogChoice(answer));
            break;
        case Focus::ClearListBtn:
            model.clear();
            break;
        case Focus::MoveUpBtn:
            model.move(-1);
            break;
        case Focus::MoveDownBtn:
            model.move(+1);
            break;
        case Focus::RemoveBtn:
            model.removeSelected();
            break;
        case Focus::RenameBtn:
            model.rename(root);
            break;
        case Focus::VorschauCheck:
            model.preview = !model.preview;
            break;
        default:
            break;
        }
    }

    void perform(const Action& x) {
        dialogAnswer = x.b;
        switch (x.act) {
        case Act::ClickRow:
        case Act::DoubleClickRow: {
            const auto rows = visibleRows();
            if (rows.empty()) {
                performClickBelow();
                return;
            }
            const int row = rows[std::size_t(x.a) % rows.size()];
            const QRect r = form->ListView1->visualRect(form->ListView1->model()->index(row, 0));
            const QPoint at = inWindow(form->ListView1->viewport(), r.center());
            model.setFocus(Focus::ListView1, true);
            if (x.act == Act::ClickRow)
                QTest::mouseClick(window, Qt::LeftButton, {}, at);
            else
                QTest::mouseDClick(window, Qt::LeftButton, {}, at);
            model.userMoves(row, row);
            return;
        }
        case Act::ClickBelowRows:
            performClickBelow();
            return;
        case Act::Button: {
            const Focus f = focusNamed(kButtons[x.a % count(kButtons)]);
            clickControl(f);
            model.setFocus(f, true);
            pressButtonInModel(f, x.b);
            return;
        }
        case Act::SpinButton: {
            const int n = x.a % 3;
            TRxSpinEdit* w = field(kFields[n]);
            const QRect half = x.b % 2 == 0 ? w->upButtonRect() : w->downButtonRect();
            QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(w, half.center()));
            model.setFocus(focusNamed(kFields[n]), false);
            stepInModel(n, x.b % 2 == 0 ? +1 : -1);
            return;
        }
        case Act::Key:
            performKey(kKeys[x.a % count(kKeys)], x.b);
            return;
        case Act::TypeName:
        case Act::PasteName: {
            const QString text = x.act == Act::TypeName
                                     ? kNames[x.a % count(kNames)]
                                     : kNames[x.a % count(kNames)] + QStringLiteral("_p");
            clickField(form->NameEd);
            model.setFocus(Focus::NameEd, true);
            selectAllByKeys();
            model.name.selectAll();
            if (x.act == Act::TypeName) {
                typeText(text);
            } else {
                QApplication::clipboard()->setText(text);
                QTest::sendKeyEvent(QTest::Click, window, Qt::Key_V, QString(),
                                    Qt::ControlModifier);
            }
            if (x.act == Act::TypeName) {
                for (QChar c : text)
                    model.name.insert(QString(c));
            } else {
                model.name.insert(text); // an empty paste still takes the selection away
            }
            return;
        }
        case Act::TypeNumber:
        case Act::PasteNumber: {
            const int n = x.a % 3;
            TRxSpinEdit* w = field(kFields[n]);
            clickField(w);
            model.setFocus(focusNamed(kFields[n]), true);
            selectAllByKeys();
            LineModel& m = model.numbers[n];
            m.selectAll();
            if (x.act == Act::TypeNumber) {
                const QString text = kNumberTexts[x.b % count(kNumberTexts)];
                typeText(text);
                for (QChar c : text) {
                    if (acceptedByNumberField(c))
                        m.insert(QString(c));
                    else
                        ++model.refused;
                }
            } else {
                const QString text = kPasteTexts[x.b % count(kPasteTexts)];
                QApplication::clipboard()->setText(text);
                QTest::sendKeyEvent(QTest::Click, window, Qt::Key_V, QString(),
                                    Qt::ControlModifier);
                const QString before = m.text;
                m.insert(text);
                if (!readsAsFloat(m.text)) {
                    m.text = normalised(before, kRules[n]);
                    m.end();
                }
            }
            return;
        }
        }
    }

    void performClickBelow() {
        QTreeView* view = form->ListView1;
        const int rows = view->model()->rowCount();
        const int bottom = rows ? view->visualRect(view->model()->index(rows - 1, 0)).bottom() : 0;
        if (bottom + 8 >= view->viewport()->height())
            return; // no empty space to click
        QTest::mouseClick(window, Qt::LeftButton, {},
                          inWindow(view->viewport(), QPoint(40, view->viewport()->height() - 4)));
        model.setFocus(Focus::ListView1, true);
        // Like the system's list: a click on empty space leaves no entry selected.
        model.userMoves(model.mark, std::nullopt);
    }

    void stepInModel(int n, int delta) {
        LineModel& m = model.numbers[n];
        const qint64 value = readNumber(m.text, kRules[n]) + delta;
        m.text = QString::number(std::clamp(value, kRules[n].minimum, kRules[n].maximum));
        m.selectAll();
    }

    void performKey(const KeyDef& k, int answer) {
        const Focus f = model.focus;
        sendKey(k);
        switch (k.key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            const int step = k.key == Qt::Key_Tab ? 1 : kFocusCount - 1;
            model.setFocus(Focus((int(f) + step) % kFocusCount), false);
            return;
        }
        case Qt::Key_Escape:
            if (f != Focus::Memo1)
                model.clear();
            return;
        default:
            break;
        }
        if (f == Focus::ListView1) {
            listKey(k.key);
            return;
        }
        if (isButton(f) || f == Focus::VorschauCheck) {
            if (k.key == Qt::Key_Up || k.key == Qt::Key_Down) {
                const auto panel = panelOf(f);
                auto at = std::find(panel.begin(), panel.end(), f) - panel.begin();
                const auto size = std::ptrdiff_t(panel.size());
                model.setFocus(
                    panel[std::size_t((at + (k.key == Qt::Key_Down ? 1 : size - 1)) % size)],
                    false);
            } else if (k.key == Qt::Key_Space ||
                       (k.key == Qt::Key_Return && f != Focus::VorschauCheck)) {
                pressButtonInModel(f, answer);
            }
            return;
        }
        LineModel* line = f == Focus::NameEd ? &model.name
                          : numberFieldOf(f) ? &model.numbers[*numberFieldOf(f)]
                                             : nullptr;
        if (!line)
            return; // the log box: its text is the user's
        const auto n = numberFieldOf(f);
        switch (k.key) {
        case Qt::Key_Home:
            line->home();
            break;
        case Qt::Key_End:
            line->end();
            break;
        case Qt::Key_Delete:
            line->deleteForward();
            break;
        case Qt::Key_Backspace:
            line->deleteBack();
            break;
        case Qt::Key_Space:
            if (n)
                ++model.refused;
            else
                line->insert(QStringLiteral(" "));
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (n)
                stepInModel(*n, k.key == Qt::Key_Up ? +1 : -1);
            break;
        default:
            break;
        }
    }

    void listKey(Qt::Key key) {
        const int n = model.count();
        if (n == 0)
            return;
        int row = model.mark.value_or(0);
        switch (key) {
        case Qt::Key_Up:
            row = model.mark ? std::max(0, row - 1) : 0;
            break;
        case Qt::Key_Down:
            row = model.mark ? std::min(n - 1, row + 1) : 0;
            break;
        case Qt::Key_Home:
            row = 0;
            break;
        case Qt::Key_End:
            row = n - 1;
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // A page is the view's to say; take where it landed if that is the right way.
            const int landed = form->ListView1->currentIndex().row();
            const bool down = key == Qt::Key_PageDown;
            if (landed >= 0 && (down ? landed >= row : landed <= row))
                row = landed;
            break;
        }
        case Qt::Key_Space:
            if (!model.mark)
                return;
            break;
        default:
            return;
        }
        model.userMoves(row, row);
    }

    static Focus focusNamed(const char* name) {
        for (int i = 0; i < kFocusCount; ++i)
            if (qstrcmp(kFocusNames[i], name) == 0)
                return Focus(i);
        return Focus::OpenBtn;
    }

    // ---- Checks ----

    std::optional<QString> check() {
        const PhotoList& list = form->ListView1->Items();
        if (int(list.count()) != model.count())
            return QStringLiteral("%1 entries, the model has %2")
                .arg(list.count())
                .arg(model.count());
        for (int i = 0; i < model.count(); ++i) {
            const Entry shown{QString::fromStdU16String(list.caption(std::size_t(i))),
                              QString::fromStdU16String(list.path(std::size_t(i)))};
            const Entry modelled{model.entries[std::size_t(i)].caption,
                                 test::native(model.entries[std::size_t(i)].path)};
            if (!(shown == modelled))
                return QStringLiteral("entry %1 is %2 | %3, the model has %4 | %5")
                    .arg(i)
                    .arg(shown.caption, shown.path, modelled.caption, modelled.path);
            const QModelIndex row = form->ListView1->model()->index(i, 0);
            if (row.data().toString() != shown.caption ||
                row.siblingAtColumn(1).data().toString() != shown.path)
                return QStringLiteral("row %1 of the view shows other texts than its entry").arg(i);
        }
        const auto core = list.selected();
        const std::optional<int> coreRow = core ? std::optional<int>(int(*core)) : std::nullopt;
        if (coreRow != model.selected)
            return QStringLiteral("the list selects %1, the model %2")
                .arg(coreRow ? QString::number(*coreRow) : QStringLiteral("none"),
                     model.selected ? QString::number(*model.selected) : QStringLiteral("none"));
        const QModelIndexList shown = form->ListView1->selectionModel()->selectedRows();
        const std::optional<int> shownRow =
            shown.isEmpty() ? std::nullopt : std::optional<int>(shown[0].row());
        if (shown.size() > 1 || shownRow != model.selected)
            return QStringLiteral("the view highlights %1, the list selects %2")
                .arg(shownRow ? QString::number(*shownRow) : QStringLiteral("none"),
                     model.selected ? QString::number(*model.selected) : QStringLiteral("none"));
        const int mark = form->ListView1->currentIndex().row();
        if (mark != model.mark.value_or(-1))
            return QStringLiteral("the focus mark stands on %1, the model has %2")
                .arg(mark)
                .arg(model.mark.value_or(-1));
        QWidget* focused = QApplication::focusWidget();
        if (focused != widget(model.focus))
            return QStringLiteral("the focus is on %1, the model has %2")
                .arg(focused ? focused->objectName() : QStringLiteral("nothing"),
                     QLatin1String(kFocusNames[int(model.focus)]));
        if (form->NameEd->text() != model.name.text)
            return QStringLiteral("the name field reads '%1', the model '%2'")
                .arg(form->NameEd->text(), model.name.text);
        int refused = 0;
        for (int n = 0; n < 3; ++n) {
            if (field(kFields[n])->text() != model.numbers[n].text)
                return QStringLiteral("%1 reads '%2', the model '%3'")
                    .arg(QLatin1String(kFields[n]), field(kFields[n])->text(),
                         model.numbers[n].text);
            refused += int((*spies)[std::size_t(n)]->count());
        }
        if (refused != model.refused)
            return QStringLiteral("%1 refused characters, the model %2")
                .arg(refused)
                .arg(model.refused);
        if (form->VorschauCheck->isChecked() != model.preview)
            return QStringLiteral("the preview box is %1").arg(model.preview ? "off" : "on");
        std::set<BoxKind> seen;
        for (const Box& box : recorder.boxes) {
            const auto kind = kindOfBox(box);
            if (!kind || !model.allowed.count(*kind))
                return QStringLiteral("an error box nothing called for: %1 | %2")
                    .arg(box.caption, box.text);
            seen.insert(*kind);
        }
        for (BoxKind k : model.required)
            if (!seen.count(k))
                return QStringLiteral("no %1 box").arg(QLatin1String(boxKindName(k)));
        if (std::count_if(recorder.boxes.begin(), recorder.boxes.end(),
                          [](const Box& b) { return kindOfBox(b) == BoxKind::NoName; }) > 1)
            return QStringLiteral("more than one box for the empty name");
        if (auto problem = checkDisk())
            return problem;
        if (model.logKnown) {
            const QString expected = model.log.isEmpty()
                                         ? QString()
                                         : model.log.join(QLatin1Char('\n')) + QLatin1Char('\n');
            if (form->Memo1->toPlainText() != expected)
                return QStringLiteral("the log reads '%1', the model '%2'")
                    .arg(form->Memo1->toPlainText().left(400), expected.left(400));
            model.logKnown = false;
        }
        return std::nullopt;
    }

    std::optional<QString> checkDisk() const {
        Disk onDisk;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isDir()) {
                onDisk.items[path] = std::nullopt;
            } else {
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly))
                    return QStringLiteral("cannot read %1").arg(path);
                onDisk.items[path] = f.readAll();
            }
        }
        if (onDisk.items == model.disk.items)
            return std::nullopt;
        QStringList diff;
        for (const auto& [p, c] : model.disk.items)
            if (!onDisk.items.count(p) || onDisk.items[p] != c)
                diff << QStringLiteral("missing or changed: ") + p;
        for (const auto& [p, c] : onDisk.items)
            if (!model.disk.items.count(p))
                diff << QStringLiteral("unexpected: ") + p;
        return QStringLiteral("the files on disk differ: ") + diff.join(QStringLiteral(", "));
    }
};

std::optional<Failure> runFresh(const std::vector<Action>& actions) {
    Walk walk;
    return walk.run(actions);
}

// The shortest sequence that still fails, by dropping chunks and then single steps.
std::vector<Action> shrink(std::vector<Action> actions) {
    std::size_t chunk = actions.size() / 2;
    while (chunk >= 1) {
        bool dropped = false;
        for (std::size_t from = 0; from < actions.size();) {
            std::vector<Action> candidate = actions;
            candidate.erase(candidate.begin() + std::ptrdiff_t(from),
                            candidate.begin() +
                                std::ptrdiff_t(std::min(from + chunk, actions.size())));
            if (runFresh(candidate)) {
                actions = std::move(candidate);
                dropped = true;
            } else {
                from += chunk;
            }
        }
        if (!dropped)
            chunk /= 2;
    }
    return actions;
}

std::pair<int, int> seedRange() {
    const QString seeds = qEnvironmentVariable("QUORBEL_WALK_SEEDS", QStringLiteral("1-3"));
    const QStringList parts = seeds.split(QLatin1Char('-'));
    const int first = parts.value(0).toInt();
    return {first, parts.size() > 1 ? parts[1].toInt() : first};
}

int stepsPerWalk() {
    return qEnvironmentVariableIntValue("QUORBEL_WALK_STEPS") > 0
               ? qEnvironmentVariableIntValue("QUORBEL_WALK_STEPS")
               : 2000;
}

} // namespace

class UserPathsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Walks the random test found, and the faults seen through the real window, shrunk.
    void regressions_data() {
        QTest::addColumn<QString>("steps");
        // Five entries, the third clicked and removed: nothing is selected, so "Nach oben" and
        // "Entfernen" do nothing.
        QTest::newRow("remove clicked middle")
            << "button 0 4; button 0 0; click-row 2 0; button 4 0; "
               "button 2 0; button 4 0";
        QTest::newRow("remove clicked last") << "button 0 2; click-row 2 0; button 4 0; button 4 0";
        // Tab into the list and Home, Up or PageUp: the first row is selected.
        QTest::newRow("tab home") << "button 0 3; button 6 0; key 7 0; key 2 0; button 4 0";
        QTest::newRow("tab up")
            << "button 0 3; button 6 0; key 7 0; key 0 0; key 8 0; key 7 0; key 4 0";
        // The last row removed leaves the mark on the new last row: End and Down select it.
        QTest::newRow("end after remove") << "button 0 3; click-row 3 0; button 4 0; button 6 0; "
                                             "key 7 0; key 3 0; key 1 0; key 5 0";
        // Found by the walks. End with no mark selects the last row, not the first.
        QTest::newRow("end without mark") << "button 7 45; click-below 51 63; key 55 49";
        // Space selects the row under the mark, even where captions begin with a space.
        QTest::newRow("space after blank name")
            << "button 36 41; key 7 32; key 6 27; button 35 31; button 47 37; click-row 8 27; "
               "key 45 47";
        // Tab into the list marks the first row also after a removal once moved the mark.
        QTest::newRow("tab after removals")
            << "button 21 29; click-row 14 47; button 11 14; click-below 14 54; key 44 39; "
               "button 53 54; button 7 37; key 21 59";
        // Delete with the text X11 sends, in a numbering field.
        QTest::newRow("delete in field") << "type-number 0 11; key 2 0; key 11 0; button 0 4; "
                                            "type-name 0 0; button 5 0";
    }
    void regressions() {
        QFETCH(QString, steps);
        const auto failure = runFresh(parse(steps));
        QVERIFY2(!failure, failure ? qPrintable(failure->what) : "");
    }

    void randomWalks() {
        const auto [first, last] = seedRange();
        const int steps = stepsPerWalk();
        for (int seed = first; seed <= last; ++seed) {
            QRandomGenerator rng{quint32(seed)};
            std::vector<Action> actions;
            for (int i = 0; i < steps; ++i)
                actions.push_back(randomAction(rng));
            const auto failure = runFresh(actions);
            if (!failure)
                continue;
            actions.resize(std::size_t(failure->step) + 1);
            const auto shortest = shrink(actions);
            const auto again = runFresh(shortest);
            QFAIL(qPrintable(QStringLiteral("seed %1, step %2: %3\nshortest (%4 steps): %5\n  %6")
                                 .arg(seed)
                                 .arg(failure->step)
                                 .arg(failure->what)
                                 .arg(shortest.size())
                                 .arg(describe(shortest), again ? again->what : QString())));
        }
        qInfo("%d walks of %d steps passed", last - first + 1, steps);
    }
};

QUORBEL_TEST_MAIN(UserPathsTest)
#include "UserPathsTest.moc"
