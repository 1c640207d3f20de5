// The reference for start-up: a plain Qt Widgets window with the main window's controls at their
// places, with the same texts and the same font, and no logic behind them: no list model of our
// own, no numbering rules, no event filters, no pictures read from files (each button's glyph is
// filled in memory: the style's icons would look up an icon theme, which our window never does).
// It shows what Qt itself costs to bring such a window to the screen.
#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>

#include "ui/MainTexts.h"

namespace {

QWidget* panel(QWidget* parent, const QRect& geometry) {
    auto* w = new QWidget(parent);
    w->setGeometry(geometry);
    return w;
}

QPushButton* button(QWidget* parent, const QString& text, QColor glyphColour,
                    const QRect& geometry) {
    QPixmap glyph(16, 16);
    glyph.fill(glyphColour);
    auto* b = new QPushButton(QIcon(glyph), text, parent);
    b->setGeometry(geometry);
    return b;
}

void label(QWidget* parent, const QString& text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->move(left, top);
    l->adjustSize();
}

void spin(QWidget* parent, int top, int value) {
    auto* s = new QSpinBox(parent);
    s->setRange(0, 1000000);
    s->setValue(value);
    s->setGeometry(8, top, 81, 24);
}

} // namespace

int main(int argc, char** argv) {
    using namespace quorbel::texts;
    QApplication app(argc, argv);
    QWidget window;
    // The program's font: Tahoma, or where there is none the same stand-ins it names.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    font.setStyleHint(QFont::SansSerif);
    window.setFont(font);
    window.setWindowTitle(kWindowCaption);
    window.resize(642, 529);

    QWidget* top = panel(&window, {0, 0, 642, 73});
    QWidget* middle = panel(&window, {0, 73, 642, 279});
    QWidget* bottom = panel(&window, {0, 352, 642, 177});
    QWidget* column = panel(middle, {504, 0, 138, 279});

    button(top, kOpenBtn, Qt::darkYellow, {8, 8, 177, 57});
    button(top, kClearListBtn, Qt::red, {184, 8, 145, 57});

    auto* list = new QTreeView(middle);
    auto* model = new QStandardItemModel(0, 2, list);
    model->setHorizontalHeaderLabels({QStringLiteral("Dateiname"), QStringLiteral("Pfad")});
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setGeometry(0, 0, 504, 279);
    button(column, kMoveUpBtn, Qt::darkGreen, {8, 32, 121, 41});
    button(column, kMoveDownBtn, Qt::darkBlue, {8, 72, 121, 41});
    button(column, kRemoveBtn, Qt::red, {8, 120, 121, 41});
    panel(column, {8, 168, 121, 113});
    auto* preview = new QCheckBox(kVorschauCheck, column);
    preview->setGeometry(8, 288, 97, 17);
    preview->setChecked(true);

    label(bottom, kLabel1, 8, 8);
    (new QLineEdit(bottom))->setGeometry(8, 24, 153, 24);
    label(bottom, kLabel2, 8, 48);
    spin(bottom, 64, 1);
    label(bottom, kLabel3, 8, 88);
    spin(bottom, 104, 1);
    button(bottom, kRenameBtn, Qt::darkGreen, {272, 16, 241, 57});
    label(bottom, kLabel4, 8, 128);
    spin(bottom, 144, 4);
    (new QPlainTextEdit(bottom))->setGeometry(344, 80, 289, 89);

    window.show();
    return app.exec();
}
