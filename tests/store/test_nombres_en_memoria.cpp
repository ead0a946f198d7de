// Names matched in memory give the engine's own contiene_plegado answer on the same bytes, whatever
// the bytes are.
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
        c.ejecutar(QStringLiteral("INSERT INTO t (nombre) VALUES (NULL), (12), (4.5)"));
        // Numbers are read as their text; a NULL is never added.
        c.recorrer(QStringLiteral("SELECT id, nombre FROM t"), {}, [&](const FilaCruda& f) {
            if (f.tipo(1) != FilaCruda::Tipo::Nulo) en_memoria.agregar(f.entero(0), f.texto(1));
        });
    }
    QList<qint64> del_motor(const QString& texto, int hasta) {
        QList<qint64> r;
        for (const Fila& f : c.consultar(QStringLiteral("SELECT id FROM t WHERE contiene_plegado(nombre, ?) ORDER BY id LIMIT ?"),
                                         {texto, hasta}))
            r << f.entero(QStringLiteral("id"));
        return r;
    }
    void comparar(const QStringList& textos) {
        for (const QString& texto : textos) {
            SCOPED_TRACE(texto.toStdString());
            for (const int hasta : {0, 1, 3, 100}) EXPECT_EQ(en_memoria.que_contienen(texto, hasta), del_motor(texto, hasta)) << hasta;
        }
    }

    Conexion c;
    NombresEnMemoria en_memoria;
};

TEST_F(NombresEnMemoriaTest, DaLaRespuestaDelMotor) {
    poner({"box", "Ana Cruz", "ANA", "\xC3\x81na", "\xC3\xA1na", "ana_b", "ana%b", "an\\a", "Zo\xC3\xA9", "ZOE", "",
           QByteArray("ab\0cd", 5), QByteArray("x\0", 2), "an\xF0\x9F\x90\xB6", "\xEF\xBF\xBD" "x", "12", "ab", "cd",
           "\xC3\x91" "and\xC3\xBA", "R\xC3\xADos"});
    comparar({QStringLiteral("an"), QStringLiteral("AN"), QStringLiteral("ána"), QStringLiteral("ÁNA"), QStringLiteral("%"),
              QStringLiteral("_"), QStringLiteral("\\"), QStringLiteral("a_b"), QStringLiteral("zoé"), QStringLiteral("ZOE"),
              QStringLiteral("cd"), QStringLiteral("bc"), QStringLiteral("ab"), QString(), QStringLiteral("\U0001F436"),
              QStringLiteral("\uFFFD"), QStringLiteral("2"), QStringLiteral(".5"), QStringLiteral("qzx"),
              QStringLiteral("NANDU"), QStringLiteral("ñandú"), QStringLiteral("rios"),
              // A NUL typed is a character like any other, inside a name or across two.
              QString::fromUtf8("b\0c", 3), QString::fromUtf8("\0", 1), QString::fromUtf8("x\0a", 3)});
    EXPECT_EQ(en_memoria.que_contienen(QStringLiteral("NANDU"), 10).size(), 1);
}

TEST_F(NombresEnMemoriaTest, LosBytesQueNoSonUtf8BienFormadoTambien) {
    // Broken or overlong sequences, a surrogate, noncharacters, past U+10FFFF, a leading BOM.
    poner({"Ana", "an\xFF", "\xC0\xA1", "a\xE2\x82", "\xED\xA0\x80", "\xEF\xBF\xBE", "\xF4\x90\x80\x80",
           "\xEF\xBB\xBF" "ana", "\xC3" "ANA\xC3\x81"});
    comparar({QStringLiteral("an"), QStringLiteral("ANA"), QStringLiteral("a"), QStringLiteral("\uFFFD"),
              QStringLiteral("\uFEFF"), QStringLiteral("ana")});
}

}  // namespace
