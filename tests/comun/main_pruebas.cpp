// Shared test entry point. A QApplication exists only when tests run, never while ctest lists them,
// and only for suites that link Qt Widgets.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include "plataforma/proteccion_datos.h"

#ifdef VET_FILA_ESTRICTA
#include "store/fila.h"
#endif

#include <cstring>
#include <memory>

#if __has_include(<QApplication>) && defined(VET_PRUEBAS_WIDGETS)
#include <QApplication>
#endif

#ifdef VET_FILA_ESTRICTA
// A row read by a column it lacks is a misspelt name somewhere: fail the test that did it.
void columna_faltante(const QString& columna, const QStringList& columnas) {
    ADD_FAILURE() << "la fila no tiene la columna '" << columna.toStdString() << "' (tiene: "
                  << columnas.join(QStringLiteral(", ")).toStdString() << ")";
}
#endif

int main(int argc, char** argv) {
    bool listando = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listando = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listando) return RUN_ALL_TESTS();
#if __has_include(<QApplication>) && defined(VET_PRUEBAS_WIDGETS)
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    // The headless screen is the counter's: 1366 x 768 less a 40-px task bar, so windows fit as they must there.
    QTemporaryDir carpeta_pantalla;
    if (plataforma.isEmpty() || plataforma == "offscreen") {
        QFile config(carpeta_pantalla.filePath(QStringLiteral("pantalla.json")));
        if (config.open(QIODevice::WriteOnly))
            config.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [{"name": "Mostrador", "x": 0, "y": 0, "width": 1366, "height": 728,)"
                         R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
    }
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
#ifdef VET_FILA_ESTRICTA
    Fila::al_faltar_columna(columna_faltante);
#endif
    // Secrets protected by any test use a throw-away key, never the real user's data folder.
    QTemporaryDir carpeta_clave;
    plataforma::pruebas::usar_carpeta_de_clave(carpeta_clave.filePath(QStringLiteral("clave")).toStdString());
    return RUN_ALL_TESTS();
}
