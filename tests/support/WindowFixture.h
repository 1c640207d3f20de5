#pragma once

#include <QTest>
#include <QTreeView>

#include <vector>

#include "Fixtures.h"
#include "MainUnit.h"
#include "TApplication.h"

namespace quorbel::test {

struct Box {
    QString text, caption;
    unsigned flags;
};

// Message boxes recorded instead of shown, for as long as the recorder lives.
struct BoxRecorder {
    std::vector<Box> boxes;
    BoxRecorder() {
        TApplication::setMessageBoxFunction(
            [this](QWidget*, const QString& text, const QString& caption, unsigned flags) {
                boxes.push_back({text, caption, flags});
                return kIdOk;
            });
    }
    ~BoxRecorder() { TApplication::setMessageBoxFunction({}); }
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

} // namespace quorbel::test
