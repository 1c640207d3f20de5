#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace quorbel::test
