#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#include "ui/MainUnit.h"
#include "ui/TApplication.h"

int main(int argc, char** argv) {
    // The pictures live in a static library; nothing else would pull them in.
    Q_INIT_RESOURCE(resources);
    // Qt takes its own platform options from the command line; the program reads nothing else.
    quorbel::TApplication application(argc, argv);
    quorbel::Application->Initialize();
    quorbel::Application->MainFormOnTaskBar = true;
    quorbel::Application->CreateForm(quorbel::MainForm);
    quorbel::Application->Run();
    // On Wayland, Qt 6.4's client can deadlock as it takes down its connection to the
    // compositor: its event thread waits for a read of the display that another thread
    // prepared and never made, and the main thread waits for the event thread. The process
    // would stay behind its closed window. By now the window is gone and nothing is kept, so
    // the program ends without that teardown.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
