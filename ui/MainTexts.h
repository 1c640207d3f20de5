#pragma once

#include <QString>

namespace quorbel::texts {

// Every text the main window shows, word for word.
inline const QString kWindowCaption = QStringLiteral("Tembrik Quorbel 1.0");
inline const QString kOpenBtn = QStringLiteral("Fotos auswählen...");
inline const QString kClearListBtn = QStringLiteral("Liste leeren");
inline const QString kMoveUpBtn = QStringLiteral("Nach oben");
inline const QString kMoveDownBtn = QStringLiteral("Nach unten");
inline const QString kRemoveBtn = QStringLiteral("Entfernen");
inline const QString kRenameBtn = QStringLiteral("Fotos jetzt umbenennen...");
inline const QString kVorschauCheck = QStringLiteral("Vorschau");
inline const QString kLabel1 = QStringLiteral("Neuer Name:");
inline const QString kLabel2 = QStringLiteral("Nummerierung beginnen bei Nummer:");
inline const QString kLabel3 = QStringLiteral("Nummerierung in Schritten von:");
inline const QString kLabel4 = QStringLiteral("Anzahl an Dezimalstellen für die Nummerierung:");

// What assistive technology calls the controls that have no caption of their own. Nobody sees
// these; a screen reader says them.
inline const QString kMemo1Name = QStringLiteral("Fehlerprotokoll");
inline const QString kListView1Name = QStringLiteral("Fotoliste");
inline const QString kImage1Name = QStringLiteral("Vorschaubild");

} // namespace quorbel::texts
