// Entry point of the program: it only starts the shell.
#include "qt_ui/principal/app_qt.h"
#include "store/errores.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        return app_qt::main(argc, argv);
    } catch (const ErrorBaseDatos& e) {
        // The database could not be opened: no window exists to show it in.
        std::fprintf(stderr, "%s\n", e.mensaje().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
