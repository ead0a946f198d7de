/*
 * Checks where the program places its database and output folders: beside the executable by
 * default, whatever the working folder, and under another folder once fijar_base has named one.
 * Both tests walk the same table of path functions and compare each result with its expected name.
 * The base outlives a single test, so the fixture releases it after each one.
 */
#include "store/rutas.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct Ruta {
    const char* nombre;
    // A function and not a stored path, so each call reflects the base in force at that moment.
    QString (*valor)();
    const char* archivo;
};

const Ruta RUTAS[] = {
    {"DB_PATH", rutas::DB_PATH, "veterinaria.db"},       {"TICKETS_DIR", rutas::TICKETS_DIR, "tickets"},
    {"REPORTES_DIR", rutas::REPORTES_DIR, "reportes"},   {"RESPALDOS_DIR", rutas::RESPALDOS_DIR, "respaldos"},
    {"FACTURAS_DIR", rutas::FACTURAS_DIR, "facturas"},
};

// Restores the working folder and the program folder whatever the test does.
class Rutas : public ::testing::Test {
protected:
    void TearDown() override {
        QDir::setCurrent(previa);
        rutas::soltar_base();
    }
    // Read while the fixture is built, before a test body can change folder.
    QString previa = QDir::currentPath();
};

}  // namespace

TEST_F(Rutas, TodoJuntoAlEjecutableAunqueLaCarpetaDeTrabajoSeaOtra) {
    QTemporaryDir otra;
    ASSERT_TRUE(otra.isValid());
    ASSERT_TRUE(QDir::setCurrent(otra.path()));
    rutas::soltar_base();
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    EXPECT_EQ(QFileInfo(rutas::BASE_DIR()).canonicalFilePath(), exe);
    EXPECT_TRUE(QFileInfo(rutas::BASE_DIR()).isAbsolute());
    for (const auto& r : RUTAS) {
        const QFileInfo f(r.valor());
        EXPECT_EQ(f.fileName(), QString::fromLatin1(r.archivo)) << r.nombre;
        // canonicalFilePath gives an empty string for a path that does not exist, so the
        // containing folder is resolved instead of the file.
        EXPECT_EQ(QFileInfo(f.absolutePath()).canonicalFilePath(), exe) << r.nombre;
        EXPECT_FALSE(r.valor().startsWith(QFileInfo(otra.path()).canonicalFilePath())) << r.nombre;
    }
}

TEST_F(Rutas, LasPruebasPuedenMoverLaCarpetaSinCrearNada) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    rutas::fijar_base(tmp.path());
    EXPECT_EQ(rutas::BASE_DIR(), QDir::cleanPath(tmp.path()));
    for (const auto& r : RUTAS) {
        EXPECT_EQ(r.valor(), QDir(tmp.path()).filePath(QString::fromLatin1(r.archivo))) << r.nombre;
        EXPECT_FALSE(QFileInfo::exists(r.valor())) << r.nombre;
    }
    rutas::soltar_base();
    EXPECT_NE(rutas::BASE_DIR(), QDir::cleanPath(tmp.path()));
}
