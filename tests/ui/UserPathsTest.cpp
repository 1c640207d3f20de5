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

#include "tests/support/TestMain.h"
#include "tests/support/WindowFixture.h"
#include "tests/ui/UserPathsModel.h"
#include "ui/MainUnit.h"

using namespace quorbel;
using namespace quorbel::test;
using namespace quorbel::test::walk;

namespace {

// ---- What a user does ------------------------------------------------------------------------

// A walk is a list of steps, written (in the regression table, and when a walk fails) as
//
//   click-row N, double-click-row N   the Nth visible row, counted round the rows shown
//   click-below                       empty space below the rows
//   button NAME [dialog N]            a click on a button or the "Vorschau" box
//   key NAME [dialog N]               a key pressed wherever the focus is
//   spin FIELD up|down                a click on one half of a numbering field's spin button
//   type FIELD TEXT, paste FIELD TEXT the field's text selected by keys, then TEXT typed or
//                                     pasted over it (FIELD: NameEd or a numbering field)
//
// separated by ";". Names and texts are looked up in the tables below, and one that is not there
// fails the row, so a table that grows or is reordered leaves every row doing what it did. TEXT
// is quoted ("x y", with \" and \\), and "c"*N is N times c. "dialog N" is the open dialog's answer
// (see Walk::dialogChoice) for the steps that can open it: "Fotos auswählen..." clicked, and Space
// or Enter, which press the focused button.

enum class Act {
    // a stays as drawn: normalised leaves it unbounded and perform takes it round the rows visible
    // at that moment, so with five rows on screen click-row 14 clicks the fifth (14 % 5 = 4), and
    // one step suits any list length.
    ClickRow,       // a: which visible row
    DoubleClickRow, // a: which visible row
    ClickBelowRows,
    // b survives normalised only for OpenBtn, the one button whose click can open the dialog;
    // every other button keeps b at 0, so steps that differ only in an unused b compare equal.
    Button,      // a: which button; b: the dialog's answer, should it open
    SpinButton,  // a: which field; b: 0 up, 1 down
    Key,         // a: which key; b: the dialog's answer, should the key open it
    TypeName,    // a: which text
    TypeNumber,  // a: which field; b: which text
    PasteName,   // a: which text
    PasteNumber, // a: which field; b: which text
};

// a and b index their tables, in range (see normalised).
struct Action {
    Act act;
    int a = 0;
    int b = 0;
    // The defaulted comparison covers act, a and b, and stepsReadBack relies on it to show that a
    // printed step parses back to the very same step.
    bool operator==(const Action&) const = default;
};

// The position here is what a stands for in a Button step, while regression rows name the buttons,
// so entries may be added or reordered. Each name must also be a widget's object name and stand in
// kFocusNames, since findChild and focusNamed look it up.
const char* const kButtons[] = {"OpenBtn",   "ClearListBtn", "MoveUpBtn",    "MoveDownBtn",
                                "RemoveBtn", "RenameBtn",    "VorschauCheck"};
// The index here is also the index into Model::numbers, kRules and the signal spies, which are
// made in this order, so it must keep the order BeginNumEd, NumSchritteEd, DezEd that
// numberFieldOf gives.
const char* const kFields[] = {"BeginNumEd", "NumSchritteEd", "DezEd"};

// One key as sendKey delivers it: key code and modifiers, the text carried by both press and
// release, and the name the printed form uses, matched case by case.
struct KeyDef {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text; // what X11 sends with it
    const char* name;
};
// Shift+Tab goes out as Key_Backtab with the Shift modifier, and performKey treats it as Tab
// walking the focus order backwards.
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
// On Linux these reach the rename's other paths: index 1 is empty and brings the no-name box,
// "sub/Fähre" moves files into the existing folder sub, "nope/x" names a folder that does not
// exist, and the run of 300 n passes the 255 UTF-8 bytes canMove allows for a file name, so those
// files stay and the log gets a line for each.
const QString kNames[] = {
    QStringLiteral("Urlaub"),       QString(),
    QStringLiteral("Ferien Tag"),   QStringLiteral("sub/Fähre"),
    QStringLiteral("x\\y"),         QStringLiteral("nope/x"),
    QString(300, QLatin1Char('n')), QStringLiteral("B"),
};
#endif
// Typed one character at a time, the model drops and counts what acceptedByNumberField refuses:
// "1.5" leaves 15 and one refusal, "a3" leaves 3. "99999999999" passes the keys but reads past 32
// bits, so leaving the field turns it into the minimum. The empty text types nothing and leaves
// the field as it was, all selected.
const QString kNumberTexts[] = {
    QStringLiteral("5"),           QStringLiteral("0"),        QStringLiteral("-5"),
    QStringLiteral("007"),         QStringLiteral("+5"),       QStringLiteral("1-2"),
    QStringLiteral("99999999999"), QStringLiteral("20000000"), QStringLiteral("1.5"),
    QStringLiteral("a3"),          QStringLiteral(" 3"),       QStringLiteral("12"),
    QStringLiteral("2"),           QStringLiteral(""),
};
// A paste goes in whole and is kept only if the field's full text then matches readsAsFloat: "1e3"
// and " 42 " stay as pasted, while "abc", "3x" and the empty paste, which leaves an empty field,
// put back the earlier text, normalised.
const QString kPasteTexts[] = {
    QStringLiteral("12"),   QStringLiteral("abc"),
    QStringLiteral("-7"),   QStringLiteral("1.5"),
    QStringLiteral("1e3"),  QStringLiteral("99999999999"),
    QStringLiteral(" 42 "), QString(),
    QStringLiteral("3x"),   QStringLiteral("4"),
};

// The element count of a table as an int, for the modulo in normalised and for loops over the
// tables.
template <typename T, std::size_t N> constexpr int count(const T (&)[N]) {
    return static_cast<int>(N);
}

// Of the buttons only OpenBtn opens the dialog, so only its Button steps keep an answer.
bool opensDialog(const char* button) {
    return qstrcmp(button, "OpenBtn") == 0;
}
// Space and Enter press the focused button, which may be "Fotos auswählen...".
bool opensDialog(const KeyDef& k) {
    // This only decides whether the answer is kept and printed; whether the dialog opens depends
    // on which button has the focus when the key arrives.
    return k.key == Qt::Key_Space || k.key == Qt::Key_Return;
}

// The step that raw numbers stand for: each taken round its table, the dialog's answer kept only
// where a dialog can open.
Action normalised(Act act, int a, int b) {
    // Example: Button with a = 9 and b = 40 becomes a = 9 % 7 = 2, MoveUpBtn, with b dropped to 0,
    // while a = 7 gives 0, OpenBtn, and keeps b = 40 for the dialog.
    switch (act) {
    case Act::ClickRow:
    case Act::DoubleClickRow:
        return {act, a, 0};
    case Act::ClickBelowRows:
        return {act, 0, 0};
    case Act::Button:
        a %= count(kButtons);
        return {act, a, opensDialog(kButtons[a]) ? b : 0};
    case Act::SpinButton:
        // b % 2 turns any draw into 0 for the upper half or 1 for the lower half.
        return {act, a % count(kFields), b % 2};
    case Act::Key:
        a %= count(kKeys);
        return {act, a, opensDialog(kKeys[a]) ? b : 0};
    case Act::TypeName:
    case Act::PasteName:
        return {act, a % count(kNames), 0};
    case Act::TypeNumber:
        return {act, a % count(kFields), b % count(kNumberTexts)};
    case Act::PasteNumber:
        return {act, a % count(kFields), b % count(kPasteTexts)};
    }
    return {act, a, b};
}

// The suffix sets a pasted name apart from a typed one, so the printed paste text maps back to its
// index; the empty name pastes as "_p".
QString pastedName(int i) {
    return kNames[i] + QStringLiteral("_p");
}

QString spelled(const QString& text) {
    // A run of one character longer than 32 prints as "c"*N, so the 300 n read as "n"*300; shorter
    // texts are quoted in full.
    if (text.size() > 32 && text.count(text[0]) == text.size())
        return QStringLiteral("\"%1\"*%2").arg(text[0]).arg(text.size());
    QString quoted = text;
    // Backslashes are doubled before quotes get theirs, so the backslash put in front of a quote
    // is not doubled again; tokenize undoes both by taking the character after any backslash as it
    // stands.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The inverse of parseStep, word for word. A Button step on OpenBtn prints its answer even when it
// is 0, while a Key step prints one only when b is not 0; parseStep reads a missing answer as 0,
// so both forms come back equal.
QString describe(const Action& x) {
    switch (x.act) {
    case Act::ClickRow:
        return QStringLiteral("click-row %1").arg(x.a);
    case Act::DoubleClickRow:
        return QStringLiteral("double-click-row %1").arg(x.a);
    case Act::ClickBelowRows:
        return QStringLiteral("click-below");
    case Act::Button:
        return QStringLiteral("button ") + QLatin1String(kButtons[x.a]) +
               (opensDialog(kButtons[x.a]) ? QStringLiteral(" dialog %1").arg(x.b) : QString());
    case Act::SpinButton:
        return QStringLiteral("spin %1 %2")
            .arg(QLatin1String(kFields[x.a]),
                 x.b == 0 ? QStringLiteral("up") : QStringLiteral("down"));
    case Act::Key:
        return QStringLiteral("key ") + QLatin1String(kKeys[x.a].name) +
               (x.b != 0 ? QStringLiteral(" dialog %1").arg(x.b) : QString());
    case Act::TypeName:
        return QStringLiteral("type NameEd ") + spelled(kNames[x.a]);
    case Act::PasteName:
        return QStringLiteral("paste NameEd ") + spelled(pastedName(x.a));
    case Act::TypeNumber:
        return QStringLiteral("type %1 %2")
            .arg(QLatin1String(kFields[x.a]), spelled(kNumberTexts[x.b]));
    case Act::PasteNumber:
        return QStringLiteral("paste %1 %2")
            .arg(QLatin1String(kFields[x.a]), spelled(kPasteTexts[x.b]));
    }
    return QString();
}

// Steps are joined with "; ", the separator tokenize splits on, so a whole walk prints as one
// regression row.
QString describe(const std::vector<Action>& xs) {
    QStringList parts;
    for (const Action& x : xs)
        parts << describe(x);
    return parts.join(QStringLiteral("; "));
}

// quoted tells a text from a word: verbs, names and numbers must stand unquoted and the texts of
// type and paste quoted, so a quoted "dialog" is not the keyword.
struct Token {
    QString text;
    bool quoted = false;
};

// The steps of a row, each a list of words; a quoted text is one word.
std::optional<std::vector<std::vector<Token>>> tokenize(const QString& text, QString& error) {
    // The row starts with one open step and each ';' opens the next; empty steps, from a doubled
    // or trailing ';' or an empty row, are dropped at the end, so an empty row gives no steps and
    // no error.
    std::vector<std::vector<Token>> steps(1);
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == QLatin1Char(';')) {
            steps.emplace_back();
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            Token t{QString(), true};
            for (++i; i < text.size() && text[i] != QLatin1Char('"'); ++i) {
                // A backslash takes the next character as it stands; a backslash that is the last
                // character is kept itself, and the text then lacks its closing quote.
                if (text[i] == QLatin1Char('\\') && i + 1 < text.size())
                    ++i;
                t.text += text[i];
            }
            if (i >= text.size()) {
                error = QStringLiteral("a text without its closing quote");
                return std::nullopt;
            }
            ++i;
            // A count right after the closing quote repeats the text's single character: "n"*3
            // reads as nnn, while "ab"*3, or a star with no digits after it, fails.
            if (i < text.size() && text[i] == QLatin1Char('*')) {
                qsizetype end = ++i;
                while (end < text.size() && text[end].isDigit())
                    ++end;
                bool ok = false;
                const int times = text.mid(i, end - i).toInt(&ok);
                if (!ok || t.text.size() != 1) {
                    error = QStringLiteral("\"c\"*N takes one character and a count");
                    return std::nullopt;
                }
                t.text = QString(times, t.text[0]);
                i = end;
            }
            steps.back().push_back(t);
        } else {
            // An unquoted word ends at a space, a ';' or a quote, so click-row"3" splits into a
            // word and a text.
            qsizetype end = i;
            while (end < text.size() && !text[end].isSpace() && text[end] != QLatin1Char(';') &&
                   text[end] != QLatin1Char('"'))
                ++end;
            steps.back().push_back({text.mid(i, end - i), false});
            i = end;
        }
    }
    std::erase_if(steps, [](const auto& step) { return step.empty(); });
    return steps;
}

// Each overload gives a table's entries the name to compare with: a button name, a key's printed
// name or the text itself, so one find serves every table.
QString nameOf(const char* name) {
    return QLatin1String(name);
}
QString nameOf(const KeyDef& k) {
    return QLatin1String(k.name);
}
QString nameOf(const QString& text) {
    return text;
}

// Where the name or text stands in its table.
template <typename T, std::size_t N>
std::optional<int> find(const T (&table)[N], const QString& name) {
    // The first index whose name equals the given one wins, compared case by case, so "key tab"
    // finds nothing.
    for (int i = 0; i < int(N); ++i)
        if (nameOf(table[i]) == name)
            return i;
    return std::nullopt;
}

std::optional<Action> parseStep(const std::vector<Token>& w, QString& error) {
    // A quoted first word is no verb and ends in the "no step" error; w is never empty here, as
    // tokenize drops empty steps.
    const QString verb = w[0].quoted ? QString() : w[0].text;
    const auto word = [&](std::size_t i) { return i < w.size() ? w[i].text : QString(); };
    // Only an unquoted, non-negative whole number passes; a word past the end reads as the empty
    // string and fails as well.
    const auto number = [&](std::size_t i) -> std::optional<int> {
        bool ok = false;
        const int n = word(i).toInt(&ok);
        if (i >= w.size() || w[i].quoted || !ok || n < 0) {
            error = QStringLiteral("'%1' is no number").arg(word(i));
            return std::nullopt;
        }
        return n;
    };
    // arity demands the exact count of words including the verb, so extra words fail like missing
    // ones: click-below 3 has two words where one is allowed.
    const auto arity = [&](std::size_t n) {
        if (w.size() == n)
            return true;
        error = QStringLiteral("%1 takes %2 word(s) after it").arg(verb).arg(n - 1);
        return false;
    };
    if (verb == QLatin1String("click-row") || verb == QLatin1String("double-click-row")) {
        // The number is read before the count is checked, so a bare click-row reports the missing
        // number rather than the word count.
        const auto n = number(1);
        if (!n || !arity(2))
            return std::nullopt;
        return Action{verb == QLatin1String("click-row") ? Act::ClickRow : Act::DoubleClickRow, *n};
    }
    if (verb == QLatin1String("click-below"))
        return arity(1) ? std::optional<Action>(Action{Act::ClickBelowRows}) : std::nullopt;
    if (verb == QLatin1String("button") || verb == QLatin1String("key")) {
        const bool button = verb == QLatin1String("button");
        const auto i = button ? find(kButtons, word(1)) : find(kKeys, word(1));
        if (!i) {
            error = QStringLiteral("no %1 named '%2'").arg(verb, word(1));
            return std::nullopt;
        }
        int answer = 0;
        // After the name only "dialog N" is accepted, and only for a step that can open the
        // dialog, so button RemoveBtn dialog 3 fails rather than quietly losing its answer.
        if (w.size() > 2) {
            if (word(2) != QLatin1String("dialog") || w[2].quoted) {
                error = QStringLiteral("'%1' after %2 %3").arg(word(2), verb, word(1));
                return std::nullopt;
            }
            if (button ? !opensDialog(kButtons[*i]) : !opensDialog(kKeys[*i])) {
                error = QStringLiteral("%1 %2 opens no dialog").arg(verb, word(1));
                return std::nullopt;
            }
            const auto n = number(3);
            if (!n || !arity(4))
                return std::nullopt;
            answer = *n;
        }
        return Action{button ? Act::Button : Act::Key, *i, answer};
    }
    if (verb == QLatin1String("spin")) {
        // arity runs only once field and direction are valid; when it fails, its message about the
        // word count is kept instead of the general one below.
        const auto field = find(kFields, word(1));
        const bool up = word(2) == QLatin1String("up");
        if (!field || !(up || word(2) == QLatin1String("down")) || !arity(3)) {
            if (error.isEmpty())
                error = QStringLiteral("spin takes a numbering field and up or down");
            return std::nullopt;
        }
        return Action{Act::SpinButton, *field, up ? 0 : 1};
    }
    if (verb == QLatin1String("type") || verb == QLatin1String("paste")) {
        const bool typed = verb == QLatin1String("type");
        if (!arity(3))
            return std::nullopt;
        // An unquoted 007 is not taken for the text "007".
        if (!w[2].quoted) {
            error = QStringLiteral("the text of %1 stands in quotes").arg(verb);
            return std::nullopt;
        }
        const QString& text = w[2].text;
        std::optional<int> i;
        if (word(1) == QLatin1String("NameEd")) {
            // NameEd texts are compared with the names when typed, or with the names plus "_p"
            // when pasted; a text matching none, such as 299 n, falls through to the error below.
            for (int k = 0; k < count(kNames) && !i; ++k)
                if ((typed ? kNames[k] : pastedName(k)) == text)
                    i = k;
            if (i)
                return Action{typed ? Act::TypeName : Act::PasteName, *i};
        } else if (const auto field = find(kFields, word(1))) {
            // Typed and pasted texts are separate tables, so "5" is a typed text but no pasted
            // one, and paste BeginNumEd "5" fails.
            i = typed ? find(kNumberTexts, text) : find(kPasteTexts, text);
            if (i)
                return Action{typed ? Act::TypeNumber : Act::PasteNumber, *field, *i};
        } else {
            error = QStringLiteral("no field named '%1'").arg(word(1));
            return std::nullopt;
        }
        error = QStringLiteral("%1 is not a text the walk can %2 into %3")
                    .arg(spelled(text), verb, word(1));
        return std::nullopt;
    }
    error = QStringLiteral("no step '%1'").arg(word(0));
    return std::nullopt;
}

// The steps of a row, or why it is none.
struct Parsed {
    std::vector<Action> actions;
    QString error;
};

Parsed parse(const QString& text) {
    Parsed out;
    QString error;
    const auto steps = tokenize(text, error);
    if (!steps)
        return {{}, error};
    for (const auto& step : *steps) {
        const auto action = parseStep(step, error);
        if (!action) {
            QStringList words;
            for (const Token& t : step)
                words << (t.quoted ? spelled(t.text) : t.text);
            // The step is numbered from 1: every earlier step was parsed and pushed, so the count
            // so far plus one is its place, and its words are reprinted in the printed form.
            return {{},
                    QStringLiteral("step %1 (%2): %3")
                        .arg(out.actions.size() + 1)
                        .arg(words.join(QLatin1Char(' ')), error)};
        }
        out.actions.push_back(*action);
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
    // The weights add up to 92 and pick falls in 0..91, walked down the table: pick 20 passes
    // ClickRow (14), DoubleClickRow (3) and ClickBelowRows (3), leaving 0, which is below Button's
    // 22. pick is below the total, so the loop breaks on some entry and Act::Key is only a start
    // value.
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
    // a and b are drawn for every step whether it uses them or not, so each step takes exactly
    // three draws and a seed gives the same walk; 64 exceeds every table's length, so normalised
    // can reach each entry.
    const int a = static_cast<int>(rng.bounded(64));
    const int b = static_cast<int>(rng.bounded(64));
    return normalised(act, a, b);
}

// ---- The walk --------------------------------------------------------------------------------

struct Failure {
    // step is the index of the step that broke a rule, or -1 when the window was already wrong
    // before the first step.
    int step;
    QString what;
};

// A Walk owns one temporary folder with its files, one window over them and the model that mirrors
// both; perform sends a step's events and updates the model, then check compares the two.
class Walk {
public:
    Walk() {
        // root is the folder's canonical path, and every path the model, the dialog's answers and
        // checkDisk use starts from it, so their keys compare as plain strings.
        root = QDir(dir.path()).canonicalPath();
        makeFiles();
        form = std::make_unique<TMainForm>();
        // Tall enough to show the "Vorschau" box below the button column, so it can be clicked.
        form->resize(form->width(), form->height() + 30);
        form->show();
        form->activateWindow();
        // Without an active window keys have nowhere to go; run then fails before the first step.
        active = QTest::qWaitForWindowActive(form.get());
        window = form->windowHandle();
        spies.reset(new std::vector<std::unique_ptr<QSignalSpy>>);
        // One spy per numbering field, in kFields order, counts the characters the field refuses;
        // check sums them against the model's count.
        for (const char* f : kFields)
            spies->push_back(
                std::make_unique<QSignalSpy>(field(f), &TRxSpinEdit::characterRefused));
        // The dialog is answered by answerDialog while this Walk lives, and the destructor takes
        // that away again, so no later dialog calls into a Walk that is gone.
        TOpenPictureDialog::setRunner([this](TOpenPictureDialog& d) { return answerDialog(d); });
    }
    ~Walk() { TOpenPictureDialog::setRunner({}); }

    // Runs the actions; the first step that breaks a rule ends the walk.
    std::optional<Failure> run(const std::vector<Action>& actions) {
        if (!active)
            return Failure{-1, QStringLiteral("the window never became active")};
        // The starting state is checked too: no entries, the numbers 1, 1 and 4, the focus on
        // OpenBtn and the preview on.
        if (auto problem = check())
            return Failure{-1, *problem};
        for (std::size_t i = 0; i < actions.size(); ++i) {
            // Boxes and what the model allows are reset before each step, so every box is judged
            // against the step that brought it alone.
            recorder.boxes.clear();
            model.allowed.clear();
            model.required.clear();
            perform(actions[i]);
            // Events the step left queued are handled before the check, so the window has settled.
            QCoreApplication::processEvents();
            if (auto problem = check())
                return Failure{int(i), describe(actions[i]) + QStringLiteral(": ") + *problem};
        }
        return std::nullopt;
    }

private:
    // dir is declared first, so it is made before root reads its path and destroyed last, after
    // the window has gone.
    QTemporaryDir dir;
    QString root;
    BoxRecorder recorder;
    std::unique_ptr<TMainForm> form;
    QWindow* window = nullptr;
    std::unique_ptr<std::vector<std::unique_ptr<QSignalSpy>>> spies;
    Model model;
    // Set by perform from the step's b before any event is sent, and read by answerDialog should
    // the step open the dialog.
    int dialogAnswer = 0;
    bool active = false;

    // The name must be the field's object name; findChild gives null for any other.
    TRxSpinEdit* field(const char* name) const { return form->findChild<TRxSpinEdit*>(name); }
    QWidget* widget(Focus f) const {
        // kFocusNames must follow the order of the Focus enumerators, since their value indexes
        // it.
        return form->findChild<QWidget*>(QLatin1String(kFocusNames[int(f)]));
    }

    void makeFiles() {
        // Writes the file and records the same bytes in the model under f.fileName(), the full
        // path below root.
        const auto put = [this](const QString& name, QByteArray bytes) {
            QFile f(root + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            model.disk.items[f.fileName()] = bytes;
        };
        // A missing fixture reads as no bytes; the letter appended after it still keeps each
        // content distinct.
        const auto fixture = [](const char* name) {
            QFile f(QStringLiteral(QUORBEL_TEST_DATA "/") + QLatin1String(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Each file ends in its own name, so every content on disk is told apart.
        put(QStringLiteral("a.jpg"), fixture("jpeg_grey.jpg") + "a");
        put(QStringLiteral("b.png"), fixture("png_alpha.png") + "b");
        put(QStringLiteral("c.jpg"), fixture("jpeg_rows.jpg") + "c");
        put(QStringLiteral("d.gif"), fixture("gif_transparent.gif") + "d");
        // notes.txt brings the unknown-extension box, and bad.jpg, whose content begins "not a
        // picture", the bad-picture box, when either is shown with the preview on.
        put(QStringLiteral("notes.txt"), "notes");
        put(QStringLiteral("bad.jpg"), "not a picture");
        // dir.png is a folder with a picture extension, which loadBox turns into the cannot-open
        // box; folders stand in the model without content.
        for (const char* folder : {"sub", "dir.png"}) {
            QDir(root).mkdir(QLatin1String(folder));
            model.disk.items[root + QLatin1Char('/') + QLatin1String(folder)] = std::nullopt;
        }
        // sub must exist before a file can be put into it.
        put(QStringLiteral("sub/e.jpg"), fixture("jpeg_grey.jpg") + "e");
    }

    // The names the dialog hands back: a run of what stands on disk now, a missing file and the
    // empty folder, wrapping round; some answers are a cancel.
    QStringList dialogChoice(int answer) const {
        // Example: answers 8, 17 and 26 cancel; answer 13 takes 1 + 13 % 4 = 2 names from pool
        // index 13 / 4 = 3 on, wrapping round the pool's end.
        if (answer % 9 == 8)
            return {};
        QStringList pool;
        // The map iterates in path order, so an answer's names depend only on what is on disk now;
        // the .png test lets the folder dir.png in while sub stays out.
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
        // An empty list, the cancel, returns false, so the program sees the dialog turned down.
        return !d.Files.isEmpty();
    }

    // QTest's mouse functions take points in the form, so every control's point is mapped into it.
    QPoint inWindow(QWidget* w, QPoint p) const { return w->mapTo(form.get(), p); }

    // Only rows whose centre lies inside the viewport count, so a row scrolled out of view is
    // never clicked, and a half-shown one is clicked at its centre, which is on screen.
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
        // Press and release both carry the text X11 sends, since a field may act on the text and
        // not only the key code; the "delete in field" row uses Delete's text.
        QTest::sendKeyEvent(QTest::Press, window, k.key, QString::fromLatin1(k.text), k.mods);
        QTest::sendKeyEvent(QTest::Release, window, k.key, QString::fromLatin1(k.text), k.mods);
    }

    void typeText(const QString& text) {
        for (QChar c : text) {
            // A letter goes as its upper-case key code with the character itself as text; anything
            // else uses its own code point as the key.
            const Qt::Key key =
                c.isLetter() ? Qt::Key(c.toUpper().unicode()) : Qt::Key(c.unicode());
            QTest::sendKeyEvent(QTest::Press, window, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, window, key, QString(c), Qt::NoModifier);
        }
    }

    void selectAllByKeys() {
        // Ctrl+A selects the whole field wherever the click left the cursor, and the model mirrors
        // it with selectAll.
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_A, QString(), Qt::ControlModifier);
    }

    void clickControl(Focus f) {
        QWidget* w = widget(f);
        QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(w, w->rect().center()));
    }

    // A button clicked, by the mouse or by a key.
    void pressButtonInModel(Focus f, int answer) {
        // Shared by a mouse click and by Space or Enter on a focused button, so both change the
        // model alike; answer matters to OpenBtn only, and a focus that is no button leaves the
        // model as it is.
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
        // Stored before any event goes out, so the dialog, should this step open it, answers with
        // this step's b.
        dialogAnswer = x.b;
        switch (x.act) {
        case Act::ClickRow:
        case Act::DoubleClickRow: {
            const auto rows = visibleRows();
            // With no row on screen a row click becomes a click on the empty space.
            if (rows.empty()) {
                performClickBelow();
                return;
            }
            const int row = rows[std::size_t(x.a) % rows.size()];
            const QRect r = form->ListView1->visualRect(form->ListView1->model()->index(row, 0));
            const QPoint at = inWindow(form->ListView1->viewport(), r.center());
            // The focus moves first, so a numbering field left behind is normalised as the window
            // does; by mouse the list puts no mark on a first row, and a double click moves the
            // model just as a single one.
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
            const Focus f = focusNamed(kButtons[x.a]);
            clickControl(f);
            // The click focuses the button or box before its action, so a numbering field it
            // leaves is normalised first, as in the window.
            model.setFocus(f, true);
            pressButtonInModel(f, x.b);
            return;
        }
        case Act::SpinButton: {
            const int n = x.a;
            TRxSpinEdit* w = field(kFields[n]);
            // A click on a spin half focuses its field; the model takes it as a focus not given by
            // the mouse on the text, and stepInModel then leaves the whole new value selected.
            const QRect half = x.b == 0 ? w->upButtonRect() : w->downButtonRect();
            QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(w, half.center()));
            model.setFocus(focusNamed(kFields[n]), false);
            stepInModel(n, x.b == 0 ? +1 : -1);
            return;
        }
        case Act::Key:
            performKey(kKeys[x.a], x.b);
            return;
        case Act::TypeName:
        case Act::PasteName: {
            const QString text = x.act == Act::TypeName ? kNames[x.a] : pastedName(x.a);
            clickField(form->NameEd);
            // The click gives the field the focus with no selection; Ctrl+A then selects all, in
            // the window and in the model.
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
                // Typed characters go in one by one, the first replacing the selection and the
                // rest following it.
                for (QChar c : text)
                    model.name.insert(QString(c));
            } else {
                model.name.insert(text); // an empty paste still takes the selection away
            }
            return;
        }
        case Act::TypeNumber:
        case Act::PasteNumber: {
            const int n = x.a;
            TRxSpinEdit* w = field(kFields[n]);
            clickField(w);
            model.setFocus(focusNamed(kFields[n]), true);
            selectAllByKeys();
            LineModel& m = model.numbers[n];
            m.selectAll();
            if (x.act == Act::TypeNumber) {
                const QString text = kNumberTexts[x.b];
                typeText(text);
                // Each character the field accepts goes in, and each it refuses raises the model's
                // count, which check compares with the spies.
                for (QChar c : text) {
                    if (acceptedByNumberField(c))
                        m.insert(QString(c));
                    else
                        ++model.refused;
                }
            } else {
                const QString text = kPasteTexts[x.b];
                QApplication::clipboard()->setText(text);
                QTest::sendKeyEvent(QTest::Click, window, Qt::Key_V, QString(),
                                    Qt::ControlModifier);
                // Example: DezEd reads "4" and "abc" is pasted over it: "abc" reads as no number,
                // so the field returns to normalised("4") = "4" with the cursor at the end. "1e3"
                // stays as pasted and turns into "1", DezEd's minimum, once the focus leaves, as
                // readNumber stops at the e.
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

    // No click is sent when the last row ends within 8 pixels of the viewport's bottom; otherwise
    // it lands 4 pixels above that bottom, 40 pixels in. With no rows the bottom counts as 0.
    void performClickBelow() {
        QTreeView* view = form->ListView1;
        const int rows = view->model()->rowCount();
        const int bottom = rows ? view->visualRect(view->model()->index(rows - 1, 0)).bottom() : 0;
        if (bottom + 8 >= view->viewport()->height())
            return; // no empty space to click
        QTest::mouseClick(window, Qt::LeftButton, {},
                          inWindow(view->viewport(), QPoint(40, view->viewport()->height() - 4)));
        // By mouse the list takes the focus without putting a mark on a first row; the mark then
        // stays where it was while the selection goes.
        model.setFocus(Focus::ListView1, true);
        // Like the system's list: a click on empty space leaves no entry selected.
        model.userMoves(model.mark, std::nullopt);
    }

    void stepInModel(int n, int delta) {
        LineModel& m = model.numbers[n];
        // readNumber gives the minimum for any text it cannot read, and the sum is clamped:
        // BeginNumEd at 0 stepped down stays 0, and "99999999999" in NumSchritteEd stepped up
        // reads as 1 and becomes 2.
        const qint64 value = readNumber(m.text, kRules[n]) + delta;
        m.text = QString::number(std::clamp(value, kRules[n].minimum, kRules[n].maximum));
        m.selectAll();
    }

    void performKey(const KeyDef& k, int answer) {
        // The focus is taken before the key goes out, so the model acts on where the key arrived,
        // not where it leaves the focus.
        const Focus f = model.focus;
        sendKey(k);
        switch (k.key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            // Backtab adds 12, one short of 13, which walks back by one round the Focus order:
            // Shift+Tab on OpenBtn goes to ListView1.
            const int step = k.key == Qt::Key_Tab ? 1 : kFocusCount - 1;
            model.setFocus(Focus((int(f) + step) % kFocusCount), false);
            return;
        }
        case Qt::Key_Escape:
            // Escape empties the list from anywhere but the log box.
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
        // On a button or the box, Up and Down walk its band and wrap: Down on VorschauCheck goes
        // to MoveUpBtn. Space presses any of them, Enter all but the check box.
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
        // A space counts as refused in a numbering field, which takes only digits, signs and
        // control characters, and goes into NameEd as text.
        case Qt::Key_Space:
            if (n)
                ++model.refused;
            else
                line->insert(QStringLiteral(" "));
            break;
        case Qt::Key_Up:
        // Up and Down step a numbering field by one and do nothing in NameEd; the keys not named
        // here change no field.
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
        // row starts at the mark, or at 0 without one.
        int row = model.mark.value_or(0);
        switch (key) {
        case Qt::Key_Up:
            // Without a mark Up and Down both land on the first row; with one they stop at the
            // list's ends.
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
            // Example: the mark on row 2 and PageDown leaving the view's current row at 6: 6 >= 2,
            // so row 6 is taken; a landing above row 2 keeps row 2.
            if (landed >= 0 && (down ? landed >= row : landed <= row))
                row = landed;
            break;
        }
        case Qt::Key_Space:
            // Space with no mark selects nothing; with one it selects the marked row.
            if (!model.mark)
                return;
            break;
        default:
            // Any other key, such as Enter, Delete or Backspace, leaves the list as it is.
            return;
        }
        // Mark and selection move together to the chosen row.
        model.userMoves(row, row);
    }

    static Focus focusNamed(const char* name) {
        for (int i = 0; i < kFocusCount; ++i)
            if (qstrcmp(kFocusNames[i], name) == 0)
                return Focus(i);
        // Every name passed here comes from kButtons or kFields, and all of them stand in
        // kFocusNames.
        return Focus::OpenBtn;
    }

    // ---- Checks ----

    std::optional<QString> check() {
        // The window is compared with the model in a fixed order and the first difference is
        // returned: entries and the view's texts, the selection in the list and in the view, the
        // mark, the focus, the fields and refusals, the preview box, the boxes, the disk, then the
        // log.
        const PhotoList& list = form->ListView1->Items();
        if (int(list.count()) != model.count())
            return QStringLiteral("%1 entries, the model has %2")
                .arg(list.count())
                .arg(model.count());
        for (int i = 0; i < model.count(); ++i) {
            const Entry shown{QString::fromStdU16String(list.caption(std::size_t(i))),
                              QString::fromStdU16String(list.path(std::size_t(i)))};
            // The model keeps slashes; its path is made native before it is compared with the
            // list's.
            const Entry modelled{model.entries[std::size_t(i)].caption,
                                 test::native(model.entries[std::size_t(i)].path)};
            if (!(shown == modelled))
                return QStringLiteral("entry %1 is %2 | %3, the model has %4 | %5")
                    .arg(i)
                    .arg(shown.caption, shown.path, modelled.caption, modelled.path);
            const QModelIndex row = form->ListView1->model()->index(i, 0);
            // Column 0 of the view must show the caption and column 1 the path of the same entry.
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
        // More than one highlighted row fails even when the first matches the model.
        if (shown.size() > 1 || shownRow != model.selected)
            return QStringLiteral("the view highlights %1, the list selects %2")
                .arg(shownRow ? QString::number(*shownRow) : QStringLiteral("none"),
                     model.selected ? QString::number(*model.selected) : QStringLiteral("none"));
        const int mark = form->ListView1->currentIndex().row();
        // currentIndex gives -1 for no row, which stands for a model with no mark.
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
            // The spies count from the walk's start, as model.refused does, so their sum is
            // compared with it.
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
            // A box fails when no kind fits it or the step did not allow that kind; the kinds seen
            // are collected for the required check.
            if (!kind || !model.allowed.count(*kind))
                return QStringLiteral("an error box nothing called for: %1 | %2")
                    .arg(box.caption, box.text);
            seen.insert(*kind);
        }
        for (BoxKind k : model.required)
            if (!seen.count(k))
                return QStringLiteral("no %1 box").arg(QLatin1String(boxKindName(k)));
        // The empty name must bring its box just once in a step.
        if (std::count_if(recorder.boxes.begin(), recorder.boxes.end(),
                          [](const Box& b) { return kindOfBox(b) == BoxKind::NoName; }) > 1)
            return QStringLiteral("more than one box for the empty name");
        if (auto problem = checkDisk())
            return problem;
        // The log is compared only after a rename set logKnown: each line ends with a newline and
        // an empty log is empty text. The flag is then cleared, so the log is checked once per
        // rename.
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
        // Every entry below root, hidden ones and subfolders included, is read back: folders
        // without content, files with their bytes, under paths the iterator builds from root.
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
        // Equal maps mean the same paths with the same contents; otherwise each side's extra or
        // changed paths are listed.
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
    // Each run gets its own Walk, hence a new folder, window and model, so no candidate in shrink
    // sees what an earlier one left.
    Walk walk;
    return walk.run(actions);
}

// The shortest sequence that still fails, by dropping chunks and then single steps.
std::vector<Action> shrink(std::vector<Action> actions) {
    // Example: 10 steps start with chunks of 5. A chunk whose removal still fails is dropped and
    // the same place tried again; a pass that drops nothing halves the chunk, and passes with
    // chunk 1 repeat until no single step can go. Any failure counts, not only the original one's
    // kind.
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
    // "1-3" gives seeds 1 to 3, "7" gives 7 alone; a part that is no number reads as 0.
    const QString seeds = qEnvironmentVariable("QUORBEL_WALK_SEEDS", QStringLiteral("1-3"));
    const QStringList parts = seeds.split(QLatin1Char('-'));
    const int first = parts.value(0).toInt();
    return {first, parts.size() > 1 ? parts[1].toInt() : first};
}

int stepsPerWalk() {
    // Unset, zero or negative values fall back to 2000 steps.
    return qEnvironmentVariableIntValue("QUORBEL_WALK_STEPS") > 0
               ? qEnvironmentVariableIntValue("QUORBEL_WALK_STEPS")
               : 2000;
}

} // namespace

// Four tests: the regression rows, the round trip of printed steps, the rejection of unknown
// names, and the random walks.
class UserPathsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Walks the random test found, and the faults seen through the real window, shrunk.
    void regressions_data() {
        QTest::addColumn<QString>("steps");
        // Five entries, the third clicked and removed: nothing is selected, so "Nach oben" and
        // "Entfernen" do nothing.
        QTest::newRow("remove clicked middle")
            << "button OpenBtn dialog 4; button OpenBtn dialog 0; click-row 2; button RemoveBtn; "
               "button MoveUpBtn; button RemoveBtn";
        QTest::newRow("remove clicked last")
            << "button OpenBtn dialog 2; click-row 2; button RemoveBtn; button RemoveBtn";
        // Tab into the list and Home, Up or PageUp: the first row is selected.
        QTest::newRow("tab home")
            << "button OpenBtn dialog 3; button VorschauCheck; key Tab; key Home; button RemoveBtn";
        QTest::newRow("tab up")
            << "button OpenBtn dialog 3; button VorschauCheck; key Tab; key Up; "
               "key Shift+Tab; key Tab; key PageUp";
        // The last row removed leaves the mark on the new last row: End and Down select it.
        QTest::newRow("end after remove")
            << "button OpenBtn dialog 3; click-row 3; button RemoveBtn; button VorschauCheck; "
               "key Tab; key End; key Down; key PageDown";
        // Found by the walks. End with no mark selects the last row, not the first.
        QTest::newRow("end without mark") << "button OpenBtn dialog 45; click-below; key End";
        // Space selects the row under the mark, even where captions begin with a space.
        QTest::newRow("space after blank name")
            << "button ClearListBtn; key Tab; key Space dialog 27; button OpenBtn dialog 31; "
               "button RenameBtn; click-row 8; key Space dialog 47";
        // Tab into the list marks the first row also after a removal once moved the mark.
        QTest::newRow("tab after removals")
            << "button OpenBtn dialog 29; click-row 14; button RemoveBtn; click-below; "
               "key PageDown; button RemoveBtn; button OpenBtn dialog 37; key Shift+Tab";
        // Delete with the text X11 sends, in a numbering field.
        QTest::newRow("delete in field")
            << "type BeginNumEd \"12\"; key Home; key Delete; button OpenBtn dialog 4; "
               "type NameEd \"Urlaub\"; button RenameBtn";
    }
    // A row must parse and then pass on a fresh window; a parse error fails before any window is
    // made.
    void regressions() {
        QFETCH(QString, steps);
        const Parsed row = parse(steps);
        QVERIFY2(row.error.isEmpty(), qPrintable(row.error));
        const auto failure = runFresh(row.actions);
        QVERIFY2(!failure, failure ? qPrintable(failure->what) : "");
    }

    // Every step the walk can take is printed so that it reads back as the same step: a failing
    // walk's shortest sequence goes into the table as printed.
    void stepsReadBack() {
        // Row numbers past any list length, such as 14, and two answers for every button and key
        // go in; normalised keeps 63 and 5 only where a dialog can open.
        std::vector<Action> all{{Act::ClickRow, 0},
                                {Act::ClickRow, 14},
                                {Act::DoubleClickRow, 3},
                                {Act::ClickBelowRows}};
        for (int i = 0; i < count(kButtons); ++i)
            for (int answer : {0, 63})
                all.push_back(normalised(Act::Button, i, answer));
        for (int i = 0; i < count(kKeys); ++i)
            for (int answer : {0, 5})
                all.push_back(normalised(Act::Key, i, answer));
        for (int n = 0; n < count(kFields); ++n) {
            all.push_back({Act::SpinButton, n, 0});
            all.push_back({Act::SpinButton, n, 1});
            for (int t = 0; t < count(kNumberTexts); ++t)
                all.push_back({Act::TypeNumber, n, t});
            for (int t = 0; t < count(kPasteTexts); ++t)
                all.push_back({Act::PasteNumber, n, t});
        }
        for (int t = 0; t < count(kNames); ++t) {
            all.push_back({Act::TypeName, t});
            all.push_back({Act::PasteName, t});
        }
        for (const Action& x : all) {
            const Parsed back = parse(describe(x));
            QVERIFY2(back.error.isEmpty(),
                     qPrintable(describe(x) + QStringLiteral(": ") + back.error));
            // The step must come back alone and equal in act, a and b.
            QVERIFY2(back.actions == std::vector<Action>{x}, qPrintable(describe(x)));
        }
        // The whole list is also printed as one row and read back, which tests the "; " joins.
        const Parsed walk = parse(describe(all));
        QVERIFY2(walk.actions == all, qPrintable(walk.error));
    }

    // A row naming what no table holds fails, rather than standing for some other step.
    void unknownNamesFail_data() {
        QTest::addColumn<QString>("steps");
        QTest::newRow("step") << "button OpenBtn dialog 1; buton RemoveBtn";
        QTest::newRow("button") << "button RemovBtn";
        QTest::newRow("key") << "key Tabulator";
        QTest::newRow("key's case") << "key tab";
        QTest::newRow("field") << "type StartEd \"5\"";
        QTest::newRow("spin field") << "spin NameEd up";
        QTest::newRow("spin way") << "spin DezEd left";
        QTest::newRow("name text") << "type NameEd \"Urlaub2\"";
        QTest::newRow("number text") << "type BeginNumEd \"6\"";
        QTest::newRow("pasted text") << "paste BeginNumEd \"5\"";
        QTest::newRow("pasted name without _p") << "paste NameEd \"Urlaub\"";
        // 299 n matches no entry: the name table holds a run of 300.
        QTest::newRow("run of the wrong length") << "type NameEd \"n\"*299";
        QTest::newRow("text unquoted") << "type BeginNumEd 007";
        QTest::newRow("text unclosed") << "type NameEd \"Urlaub";
        QTest::newRow("dialog of a button without one") << "button RemoveBtn dialog 3";
        QTest::newRow("dialog of a key without one") << "key Tab dialog 3";
        QTest::newRow("row no number") << "click-row two";
        QTest::newRow("word too many") << "click-below 3";
        // A number where a name stands finds no button named 0.
        QTest::newRow("old numbered form") << "button 0 4";
    }
    void unknownNamesFail() {
        QFETCH(QString, steps);
        const Parsed row = parse(steps);
        // Besides the error no step may come back, so a broken row never runs part of its steps.
        QVERIFY2(!row.error.isEmpty(), qPrintable(describe(row.actions)));
        QVERIFY(row.actions.empty());
    }

    void randomWalks() {
        const auto [first, last] = seedRange();
        const int steps = stepsPerWalk();
        for (int seed = first; seed <= last; ++seed) {
            // The seed fixes the generator, so a seed draws the same walk each time and a failure
            // can be replayed.
            QRandomGenerator rng{quint32(seed)};
            std::vector<Action> actions;
            for (int i = 0; i < steps; ++i)
                actions.push_back(randomAction(rng));
            const auto failure = runFresh(actions);
            if (!failure)
                continue;
            // Steps after the failing one are cut before shrinking; a failure before the first
            // step leaves none.
            actions.resize(std::size_t(failure->step) + 1);
            const auto shortest = shrink(actions);
            // The shortest walk runs once more to print its own failure, which may differ from the
            // first, since shrink keeps any failing sequence.
            const auto again = runFresh(shortest);
            QFAIL(qPrintable(QStringLiteral("seed %1, step %2: %3\nshortest (%4 steps): %5\n  %6")
                                 .arg(seed)
                                 .arg(failure->step)
                                 .arg(failure->what)
                                 .arg(shortest.size())
                                 .arg(describe(shortest), again ? again->what : QString())));
        }
        // Reached only when every seed passed, since QFAIL returns from the test.
        qInfo("%d walks of %d steps passed", last - first + 1, steps);
    }
};

QUORBEL_TEST_MAIN(UserPathsTest)
#include "UserPathsTest.moc"
