// Names matched in memory give the engine's own LIKE answer, and refuse to answer where the bytes
// and the engine's reading of them could part.
#include "store/conexion.h"
#include "store/database.h"
#include "store/nombres_en_memoria.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

class NombresEnMemoriaTest : public ::testing::Test {
protected:
    void SetUp() override {
        c.abrir(QStringLiteral(":memory:"));
        c.ejecutar_script(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, nombre)"));
    }
    // Each name goes in as raw bytes cast to text, as a file written by anything could hold it.
    void poner(const QList<QByteArray>& nombres) {
        for (const QByteArray& n : nombres)
            c.ejecutar(QStringLiteral("INSERT INTO t (nombre) VALUES (CAST(? AS TEXT))"), {QVariant(n)});
        c.recorrer(QStringLiteral("SELECT id, nombre FROM t"), {}, [&](const FilaCruda& f) {
            if (f.tipo(1) != FilaCruda::Tipo::Nulo) en_memoria.agregar(f.entero(0), f.texto(1));
        });
    }
    QList<qint64> del_motor(const QString& texto, int hasta) {
        QList<qint64> r;
        for (const Fila& f : c.consultar(QStringLiteral("SELECT id FROM t WHERE nombre LIKE ? ESCAPE '\\' ORDER BY id LIMIT ?"),
                                         {database::patron_like(texto), hasta}))
            r << f.entero(QStringLiteral("id"));
        return r;
    }

    Conexion c;
    NombresEnMemoria en_memoria;
};

TEST_F(NombresEnMemoriaTest, DaLaRespuestaDelLikeDelMotor) {
    poner({"Ana Cruz", "ANA", "\xC3\x81na", "\xC3\xA1na", "ana_b", "ana%b", "an\\a", "Zo\xC3\xA9", "ZOE", "",
           QByteArray("ab\0cd", 5), "an\xF0\x9F\x90\xB6", "\xEF\xBF\xBD" "x", "12", "ab", "cd"});
    c.ejecutar(QStringLiteral("INSERT INTO t (nombre) VALUES (NULL), (12), (4.5)"));
    // Numbers are read as their text; a NULL was never added.
    c.recorrer(QStringLiteral("SELECT id, nombre FROM t WHERE typeof(nombre) IN ('integer', 'real')"), {},
               [&](const FilaCruda& f) { en_memoria.agregar(f.entero(0), f.texto(1)); });
    ASSERT_TRUE(en_memoria.utilizable());
    for (const QString& texto : {QStringLiteral("an"), QStringLiteral("AN"), QStringLiteral("ána"), QStringLiteral("ÁNA"),
                                 QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("\\"), QStringLiteral("a_b"),
                                 QStringLiteral("zoé"), QStringLiteral("ZOÉ"), QStringLiteral("cd"), QStringLiteral("bc"),
                                 QStringLiteral("ab"), QString(), QStringLiteral("\U0001F436"), QStringLiteral("\uFFFD"),
                                 QStringLiteral("2"), QStringLiteral(".5"), QStringLiteral("qzx")}) {
        SCOPED_TRACE(texto.toStdString());
        for (const int hasta : {0, 1, 3, 100}) {
            const auto obtenidos = en_memoria.que_contienen(texto, hasta);
            ASSERT_TRUE(obtenidos.has_value());
            EXPECT_EQ(*obtenidos, del_motor(texto, hasta)) << hasta;
        }
    }
    // A NUL in the text cuts the engine's pattern short: not answered here.
    EXPECT_FALSE(en_memoria.que_contienen(QString::fromUtf8("b\0c", 3), 10).has_value());
}

TEST_F(NombresEnMemoriaTest, NoContestaSiUnNombreNoEsUtf8BienFormado) {
    // Broken or overlong sequences, a surrogate, and the two noncharacters the engine reads as U+FFFD.
    for (const QByteArray& raro : {QByteArray("an\xFF"), QByteArray("\xC0\xA1"), QByteArray("a\xE2\x82"),
                                   QByteArray("\xED\xA0\x80"), QByteArray("\xEF\xBF\xBE"), QByteArray("\xF4\x90\x80\x80")}) {
        SCOPED_TRACE(raro.toHex().toStdString());
        NombresEnMemoria n;
        n.agregar(1, "Ana");
        ASSERT_TRUE(n.que_contienen(QStringLiteral("an"), 5).has_value());
        n.agregar(2, std::string_view(raro.constData(), static_cast<size_t>(raro.size())));
        EXPECT_FALSE(n.utilizable());
        EXPECT_FALSE(n.que_contienen(QStringLiteral("an"), 5).has_value());
    }
}

}  // namespace
