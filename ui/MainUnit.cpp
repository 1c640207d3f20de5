#include "ui/MainUnit.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

#include "ui/Accessibility.h"
#include "ui/ErrorDisplay.h"
#include "ui/FrameExtents.h"
#include "ui/MainTexts.h"
#include "ui/StartupShow.h"

namespace quorbel {

TMainForm* MainForm = nullptr;

namespace {

constexpr int kClientWidth = 642;
constexpr int kClientHeight = 529;
constexpr int kTopBand = 73;
constexpr int kBottomBand = 177;
constexpr int kButtonColumn = 138;

template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* l = named(new QLabel(text, parent), name);
    l->move(left, top);
    l->adjustSize();
    return l;
}

QFont windowFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// How long a run goes at most without looking at the window's events (beyond the move under way):
// a desktop takes a window that answers no ping for a few seconds as hung. Checked once per
// file, so a fast run on a local disk looks at them only a handful of times.
constexpr qint64 kLookEveryMs = 50;

// The run's file mover, around the one the window was given. Before each move once the time has
// come, and before the flush of the folders, the window draws itself (the list shows the names
// renamed so far) and takes what the system sends that is not user input: the desktop's ping,
// exposure, a close request (which the window holds until the run is over). Keys, clicks and the
// wheel stay in the platform's queue and are handled after the run, in order, as the run is
// still synchronous. The pointer is the busy one from the first move until the run is over,
// except over a box the run shows, which needs a click.
class PacedMover final : public FileMover {
public:
    explicit PacedMover(FileMover& inner) : inner_(inner) {
        if (ErrorDisplay* display = errorDisplay())
            beforeBox_ = QObject::connect(display, &ErrorDisplay::messageBoxOpening,
                                          [this] { setBusy(false); });
    }
    ~PacedMover() override {
        QObject::disconnect(beforeBox_);
        setBusy(false);
        // The input a look held back waits in a list of the toolkit's own, which X's event
        // source does not look at until something wakes it: without this, until the next event
        // from the X server.
        if (sinceLook_.isValid())
            if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
                dispatcher->wakeUp();
    }
    PacedMover(const PacedMover&) = delete;
    PacedMover& operator=(const PacedMover&) = delete;

    bool move(const std::u16string& from, const std::u16string& to) override {
        lookAtEvents();
        return inner_.move(from, to);
    }
    bool flushFolder(const std::u16string& folder) override {
        lookAtEvents();
        return inner_.flushFolder(folder);
    }

private:
    void lookAtEvents() {
        const bool first = !sinceLook_.isValid();
        if (!busy_)
            setBusy(true);
        // The first time at once, so that the busy pointer shows from the first move.
        if (!first && sinceLook_.elapsed() < kLookEveryMs)
            return;
        // Counted from the look's start: the drawing it does is part of the 50 ms, not added.
        sinceLook_.start();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void setBusy(bool busy) {
        if (busy == busy_)
            return;
        busy_ = busy;
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }

    FileMover& inner_;
    QElapsedTimer sinceLook_;
    bool busy_ = false;
    QMetaObject::Connection beforeBox_;
};

} // namespace

TMainForm::TMainForm() {
    installAccessibility();
    MainForm = this;
    if (ErrorDisplay* display = errorDisplay())
        display->setMainWindow(this);
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(texts::kWindowCaption);
    setFont(windowFont());
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
    setAutoFillBackground(true);

    // Made in the order of the window's components; Esc searches cancel buttons in this order.
    Panel1 = named(new TPanel(this), "Panel1");
    OpenBtn = named(
        new TBitBtn(Panel1, texts::kOpenBtn, TBitBtnKind::bkCustom, QStringLiteral(":/open.rgba")),
        "OpenBtn");
    Panel2 = named(new TPanel(this), "Panel2");
    Panel3 = named(new TPanel(this), "Panel3");
    Panel4 = named(new TPanel(Panel3), "Panel4");
    ListView1 = named(new TListView(Panel3), "ListView1");
    ClearListBtn =
        named(new TBitBtn(Panel1, texts::kClearListBtn, TBitBtnKind::bkCancel), "ClearListBtn");
    MoveUpBtn = named(
        new TBitBtn(Panel4, texts::kMoveUpBtn, TBitBtnKind::bkCustom, QStringLiteral(":/up.rgba")),
        "MoveUpBtn");
    MoveDownBtn = named(new TBitBtn(Panel4, texts::kMoveDownBtn, TBitBtnKind::bkCustom,
                                    QStringLiteral(":/down.rgba")),
                        "MoveDownBtn");
    RemoveBtn = named(new TBitBtn(Panel4, texts::kRemoveBtn, TBitBtnKind::bkCancel), "RemoveBtn");
    OpenDialog1 = named(new TOpenPictureDialog(this), "OpenDialog1");
    Image1 = named(new TImage(Panel4), "Image1");
    VorschauCheck = named(new TCheckBox(Panel4, texts::kVorschauCheck), "VorschauCheck");
    Label1 = label(Panel2, "Label1", texts::kLabel1, 8, 8);
    NameEd = named(new TEdit(Panel2), "NameEd");
    Label2 = label(Panel2, "Label2", texts::kLabel2, 8, 48);
    BeginNumEd = named(new TRxSpinEdit(Panel2, kBeginNumEd), "BeginNumEd");
    Label3 = label(Panel2, "Label3", texts::kLabel3, 8, 88);
    NumSchritteEd = named(new TRxSpinEdit(Panel2, kNumSchritteEd), "NumSchritteEd");
    RenameBtn = named(new TBitBtn(Panel2, texts::kRenameBtn, TBitBtnKind::bkAll), "RenameBtn");
    Label4 = label(Panel2, "Label4", texts::kLabel4, 8, 128);
    DezEd = named(new TRxSpinEdit(Panel2, kDezEd), "DezEd");
    Memo1 = named(new TMemo(Panel2), "Memo1");

    OpenBtn->setGeometry(8, 8, 177, 57);
    ClearListBtn->setGeometry(184, 8, 145, 57);
    NameEd->setGeometry(8, 24, 153, 24);
    BeginNumEd->setGeometry(8, 64, 81, 24);
    NumSchritteEd->setGeometry(8, 104, 81, 24);
    DezEd->setGeometry(8, 144, 81, 24);
    RenameBtn->setGeometry(272, 16, 241, 57);
    Memo1->setGeometry(344, 80, 289, 89);
    MoveUpBtn->setGeometry(8, 32, 121, 41);
    MoveDownBtn->setGeometry(8, 72, 121, 41);
    RemoveBtn->setGeometry(8, 120, 121, 41);
    Image1->setGeometry(8, 168, 121, 113);
    VorschauCheck->setGeometry(8, 288, 97, 17);
    VorschauCheck->setChecked(true);

    // Each label names its field to assistive technology. Their captions carry no '&', so the
    // buddies add no access key.
    Label1->setBuddy(NameEd);
    Label2->setBuddy(BeginNumEd);
    Label3->setBuddy(NumSchritteEd);
    Label4->setBuddy(DezEd);
    Memo1->setAccessibleName(texts::kMemo1Name);
    ListView1->setAccessibleName(texts::kListView1Name);
    Image1->setAccessibleName(texts::kImage1Name);

    // Panel1, Panel2, then Panel3 with the button column before the list.
    const QList<QWidget*> tabOrder = {OpenBtn,   ClearListBtn,  NameEd,   BeginNumEd, NumSchritteEd,
                                      RenameBtn, DezEd,         Memo1,    MoveUpBtn,  MoveDownBtn,
                                      RemoveBtn, VorschauCheck, ListView1};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    bindControls();
    resize(kClientWidth, kClientHeight);
    layoutBands();
    OpenBtn->setFocus(Qt::OtherFocusReason);
}

TMainForm::~TMainForm() {
    ListView1->setOnChange({});
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::bindControls() {
    auto bind = [this](TBitBtn* button, void (TMainForm::*handler)(QObject*)) {
        connect(button, &QPushButton::clicked, this, [this, button, handler] {
            errorDisplay()->guard([&] { (this->*handler)(button); });
        });
    };
    bind(OpenBtn, &TMainForm::OpenBtnClick);
    bind(ClearListBtn, &TMainForm::ClearListBtnClick);
    bind(MoveUpBtn, &TMainForm::MoveUpBtnClick);
    bind(MoveDownBtn, &TMainForm::MoveDownBtnClick);
    bind(RemoveBtn, &TMainForm::RemoveBtnClick);
    bind(RenameBtn, &TMainForm::RenameBtnClick);

    ListView1->setOnChange([this](TListView* sender, std::size_t item, ChangeKind change) {
        ListView1Change(sender, item, change);
    });
    // A failing report is shown at once; the operation that raised it goes on afterwards.
    ListView1->Items().setErrorSink(
        [](std::exception_ptr failure) { errorDisplay()->HandleException(failure); });

    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void TMainForm::layoutBands() {
    const int w = width();
    const int h = height();
    Panel1->setGeometry(0, 0, w, kTopBand);
    Panel2->setGeometry(0, h - kBottomBand, w, kBottomBand);
    const int middle = std::max(0, h - kTopBand - kBottomBand);
    Panel3->setGeometry(0, kTopBand, w, middle);
    const int column = std::min(kButtonColumn, w);
    Panel4->setGeometry(w - column, 0, column, middle);
    ListView1->setGeometry(0, 0, w - column, middle);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBands();
}

bool TMainForm::clickFirstCancelButton() {
    for (TBitBtn* button : findChildren<TBitBtn*>()) {
        if (!button->Cancel())
            continue;
        bool reachable = true;
        for (QWidget* w = button; w; w = w->parentWidget()) {
            if (!w->isEnabled() || !w->isVisibleTo(this))
                reachable = false;
            if (w == this)
                break;
        }
        if (reachable) {
            button->click();
            return true;
        }
    }
    return false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // The log box keeps its Esc; everywhere else Esc clicks the first cancel button.
        const bool inLog = watched == Memo1 || watched == Memo1->viewport();
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier && !inLog)
            return clickFirstCancelButton();
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::showAtStart() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const auto centred = [&area](QSize frame) {
            return QPoint(std::max(area.left(), area.left() + (area.width() - frame.width()) / 2),
                          std::max(area.top(), area.top() + (area.height() - frame.height()) / 2));
        };
#ifdef _WIN32
        // Windows gives the frame's size as soon as the window exists, so the centring can count
        // it.
        (void)winId();
        move(centred(frameGeometry().size()));
#else
        // An X window manager tells the frame only after the window is shown, unless asked.
        // Without a manager there is no frame and the client area is centred.
        if (const auto extents = frameExtentsBeforeShow(*this)) {
            const QPoint frameAt = centred(geometry().marginsAdded(*extents).size());
            // Placed by its client area, which the manager keeps where it is asked to be.
            setGeometry(QRect(frameAt + QPoint(extents->left(), extents->top()), size()));
        } else {
            move(centred(frameGeometry().size()));
        }
#endif
    }
    switch (startupShowRequest()) {
    case StartupShow::Maximized:
        showMaximized();
        return;
    case StartupShow::MinimizedWithoutActivating:
        setAttribute(Qt::WA_ShowWithoutActivating);
        showMinimized();
        return;
    case StartupShow::Normal:
        break;
    }
    show();
}

void TMainForm::OpenBtnClick(QObject*) {
    if (!OpenDialog1->Execute())
        return;
    std::vector<std::u16string> paths;
    paths.reserve(static_cast<std::size_t>(OpenDialog1->Files.size()));
    for (const QString& file : OpenDialog1->Files)
        paths.push_back(file.toStdU16String());
    ListView1->Items().append(paths);
}

void TMainForm::ClearListBtnClick(QObject*) {
    ListView1->Items().clear();
}

void TMainForm::RemoveBtnClick(QObject*) {
    ListView1->Items().remove();
}

void TMainForm::MoveDownBtnClick(QObject*) {
    ListView1->Items().moveDown();
}

void TMainForm::MoveUpBtnClick(QObject*) {
    ListView1->Items().moveUp();
}

void TMainForm::ListView1Change(TListView* Sender, std::size_t, ChangeKind) {
    // Every report alike: while the box is ticked, the selected entry's picture is read anew.
    if (!VorschauCheck->isChecked())
        return;
    const auto selected = Sender->Items().selected();
    if (!selected)
        return;
    Image1->LoadFromFile(QString::fromStdU16String(Sender->Items().path(*selected)));
}

void TMainForm::RenameBtnClick(QObject*) {
    bool ended = false;
    {
        const QScopedValueRollback running(renaming_, true);
        // A numbering field's auto-repeat, started by a press held over the click that began
        // the run, would step its field between two renames: its release waits behind the run.
        std::vector<std::unique_ptr<QSignalBlocker>> repeats;
        for (TRxSpinEdit* field : {BeginNumEd, NumSchritteEd, DezEd})
            if (auto* repeat = field->findChild<QTimer*>(QStringLiteral("repeatTimer")))
                repeats.push_back(std::make_unique<QSignalBlocker>(repeat));
        // The run's log lines go into the box together, one undo step each.
        const TMemo::Gathering gathering(*Memo1);
        PacedMover paced(*mover_);
        // A failure that ends the run still closes the window it was asked to close, behind the
        // error box.
        const struct CloseAfterFailure {
            TMainForm& form;
            const bool& ended;
            ~CloseAfterFailure() {
                if (!ended && std::exchange(form.closeHeld_, false))
                    QMetaObject::invokeMethod(
                        &form, [f = &form] { f->close(); }, Qt::QueuedConnection);
            }
        } closeAfterFailure{*this, ended};
        runBatchRename(ListView1->Items(), *this, paced);
        ended = true;
    }
    if (std::exchange(closeHeld_, false)) {
        // What the user did before asking to close is handled first, as the platform's queue
        // has it (a second click on the button runs again); the window manager's request
        // overtook it only because it is no user input.
        QCoreApplication::processEvents();
        if (isVisible())
            close();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (renaming_) {
        closeHeld_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

std::u16string TMainForm::baseName() {
    return NameEd->text().toStdU16String();
}

double TMainForm::firstNumber() {
    return BeginNumEd->Value();
}

double TMainForm::step() {
    return NumSchritteEd->Value();
}

double TMainForm::digitCount() {
    return DezEd->Value();
}

void TMainForm::clearLog() {
    Memo1->Clear();
}

void TMainForm::appendLogLine(std::u16string_view line) {
    Memo1->appendLine(QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size())));
}

void TMainForm::messageBox(std::u16string_view text, std::u16string_view caption, unsigned flags) {
    errorDisplay()->MessageBox(
        QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())),
        QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())), flags);
}

} // namespace quorbel
