#pragma once

#include <QTest>

#include "ui/TApplication.h"

// Qt Test main with the program's own application object, so that handlers, the error display
// and the window behave as in the program.
#define QUORBEL_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv) {                                                              \
        Q_INIT_RESOURCE(resources);                                                                \
        quorbel::TApplication app(argc, argv);                                                     \
        app.Initialize();                                                                          \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
