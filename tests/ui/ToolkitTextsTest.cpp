#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include <memory>

#include "tests/support/TestMain.h"
#include "tests/support/WindowFixture.h"
#include "ui/MainUnit.h"
#include "ui/TApplication.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

// The entry texts of the field's own context menu, without their shortcuts.
QStringList menuTexts(QLineEdit* edit) {
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

} // namespace

// Qt's own texts (the fields' menus) come in the user's language: from the system's translations
// where it has them, else from the German one the Windows program carries, since neither Windows
// nor the static Qt has any.
class ToolkitTextsTest : public QObject, private WindowUnderTest {
    Q_OBJECT

private Q_SLOTS:
    void init() { makeWindow(); }
    void cleanup() { closeWindow(); }

    void theTranslationFollowsTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("paste"); // the menu's "&Paste" in that language
        QTest::newRow("German") << "de_DE"
                                << "Einf&ügen";
        QTest::newRow("German, Austria") << "de_AT"
                                         << "Einf&ügen";
        QTest::newRow("German, Switzerland") << "de_CH"
                                             << "Einf&ügen";
        QTest::newRow("English") << "en_US"
                                 << "&Paste";
#ifdef _WIN32
        // Only German is carried: another language keeps Qt's own English.
        QTest::newRow("French, none carried") << "fr_FR"
                                              << "&Paste";
#else
        QTest::newRow("French, from the system") << "fr_FR"
                                                 << "Co&ller";
#endif
    }
    void theTranslationFollowsTheLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, paste);
        const std::unique_ptr<QTranslator> translator =
            TApplication::toolkitTranslator(QLocale(locale));
        if (paste == QLatin1String("&Paste")) {
            // English is Qt's own: no translation, or none that changes the text.
            QVERIFY(!translator || translator->translate("QLineEdit", "&Paste").isEmpty());
            return;
        }
        QVERIFY2(translator, qPrintable(locale));
        QCOMPARE(translator->translate("QLineEdit", "&Paste"), paste);
        // Where it came from: the system's own file on Linux, the carried one on Windows.
#ifdef _WIN32
        QCOMPARE(translator->filePath(), QStringLiteral(":/translations/qtbase_de.qm"));
#else
        QVERIFY2(translator->filePath().startsWith(
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/')),
                 qPrintable(translator->filePath()));
#endif
    }

    void theNameFieldsMenuIsInGerman() {
        const std::unique_ptr<QTranslator> translator =
            TApplication::toolkitTranslator(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(translator);
        QVERIFY(QCoreApplication::installTranslator(translator.get()));
        const QStringList texts = menuTexts(form->NameEd);
        QCoreApplication::removeTranslator(translator.get());
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("&Rückgängig"), QStringLiteral("Wieder&herstellen"),
                              QStringLiteral("&Ausschneiden"), QStringLiteral("&Kopieren"),
                              QStringLiteral("Einf&ügen"), QStringLiteral("Löschen"),
                              QStringLiteral("Alles auswählen")}));
    }
};

QUORBEL_TEST_MAIN(ToolkitTextsTest)
#include "ToolkitTextsTest.moc"
