// Entry point of the program. Until the window exists it opens the database and says where it is.
#include "store/database.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString ruta = args.size() > 1 ? args.at(1) : QStringLiteral("veterinaria.db");
    try {
        Database db(ruta);
        std::printf("Base de datos: %s\n", QFileInfo(ruta).absoluteFilePath().toLocal8Bit().constData());
        db.close();
    } catch (const ErrorBaseDatos& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
