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
    return 0;
}
