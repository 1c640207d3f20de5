#pragma once

#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <vector>

#include "tests/support/Fixtures.h"
#include "ui/ErrorDisplay.h"
#include "ui/MainUnit.h"
#include "ui/TApplication.h"

namespace quorbel::test {

struct Box {
    QString text, caption;
    unsigned flags;
    QPointer<QWidget> owner;
};

// Message boxes recorded instead of shown, for as long as the recorder lives.
struct BoxRecorder {
    std::vector<Box> boxes;
    BoxRecorder() {
        ErrorDisplay::setMessageBoxFunction(
            [this](QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
                boxes.push_back({text, caption, flags, owner});
                return kIdOk;
            });
    }
    ~BoxRecorder() { ErrorDisplay::setMessageBoxFunction({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;
};

// "Fotos auswählen..." with the dialog confirming these files, named as the system's dialog names
// them.
inline void appendThroughDialog(TMainForm& form, const QStringList& files) {
    TOpenPictureDialog::setRunner([files](TOpenPictureDialog& d) {
        d.Files = native(files);
        return true;
    });
    QTest::mouseClick(form.OpenBtn, Qt::LeftButton);
    TOpenPictureDialog::setRunner({});
}

inline void clickRow(QTreeView* view, int row) {
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

// The main window of a window test with its message boxes recorded, made anew for each test
// function: a test class derives from it beside QObject, calls makeWindow() and showWindow() in
// its init() and closeWindow() in its cleanup().
struct WindowUnderTest {
    std::unique_ptr<QTemporaryDir> dir; // a fresh folder for the test's files
    std::unique_ptr<BoxRecorder> recorder;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<QSignalSpy> loads; // the preview box's loads, one path each

    void makeWindow() {
        dir = std::make_unique<QTemporaryDir>();
        recorder = std::make_unique<BoxRecorder>();
        form = std::make_unique<TMainForm>();
        loads = std::make_unique<QSignalSpy>(form->Image1, &TImage::pictureLoaded);
    }
    // Shown and exposed, and with `active` also activated; false when that does not happen.
    [[nodiscard]] bool showWindow(bool active) {
        form->show();
        if (!active)
            return QTest::qWaitForWindowExposed(form.get());
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }
    void closeWindow() {
        loads.reset();
        form.reset();
        recorder.reset();
        dir.reset();
    }

    void append(const QStringList& files) { appendThroughDialog(*form, files); }
    void clickRow(int row) { test::clickRow(form->ListView1, row); }
    // The preview box as it is drawn now.
    QImage boxPixels() const {
        form->repaint();
        return form->Panel4->grab(form->Image1->geometry()).toImage();
    }
};

} // namespace quorbel::test
