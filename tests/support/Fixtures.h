#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace quorbel::test {

// A committed test picture (tests/data) by name.
inline QString fixture(const char* name) {
    return QStringLiteral(QUORBEL_TEST_DATA "/") + QString::fromLatin1(name);
}

inline QByteArray fixtureBytes(const char* name) {
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// A path as the system's open dialog names it: with backslashes on Windows, where the program
// takes only those (and the drive colon) to end a folder.
inline QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

inline QStringList native(const QStringList& paths) {
    QStringList result;
    for (const QString& path : paths)
        result << native(path);
    return result;
}

} // namespace quorbel::test
