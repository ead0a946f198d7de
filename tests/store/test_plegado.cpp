// The one rule every search compares by: case and accents folded, everything else kept.
#include "store/conexion.h"
#include "store/database.h"
#include "store/plegado.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

std::string utf8(const QString& t) { return t.toStdString(); }

std::string clave_utf8(std::string_view t) {
    std::string r;
    plegado::agregar_clave_utf8(t, r);
    return r;
}

TEST(Plegado, LaReglaEnUnaTabla) {
    const struct {
        QString texto;
        QString clave;
    } casos[] = {
        {QStringLiteral("ANALGÉSICO Analgésico"), QStringLiteral("analgesico analgesico")},
        {QStringLiteral("áéíóú ÁÉÍÓÚ"), QStringLiteral("aeiou aeiou")},
        {QStringLiteral("üÜ ñÑ çÇ"), QStringLiteral("uu nn cc")},
        {QStringLiteral("Ñandú RÍOS Pingüino"), QStringLiteral("nandu rios pinguino")},
        {QStringLiteral("àèìòù âêîôû äëïöÿ ãõ"), QStringLiteral("aeiou aeiou aeioy ao")},
        // Typed decomposed (a letter, then its accent) or accents alone.
        {QStringLiteral("a\u0301n\u0303o") + QChar(0x0301), QStringLiteral("ano")},
        // Lower case over all of Unicode, not only the ASCII letters.
        {QStringLiteral("ΆΛΦΑ Ωmega ДОМ"), QStringLiteral("αλφα ωmega дом")},
        {QStringLiteral("İstanbul"), QStringLiteral("istanbul")},  // the dot above is an accent
        {QStringLiteral("Straße ǅ"), QStringLiteral("straße ǆ")},
        // Emoji whole: variation selector, skin tone, keycap, joined family.
        {QStringLiteral("Perro 🐶 ❤️ 👍🏽 1️⃣ 👨‍👩‍👧"), QStringLiteral("perro 🐶 ❤️ 👍🏽 1️⃣ 👨‍👩‍👧")},
        {QStringLiteral("𐐀"), QStringLiteral("𐐨")},  // a capital outside the first plane
        // Digits, punctuation and the LIKE wildcards unchanged.
        {QStringLiteral("0123456789 ¿¡ «» %_\\ .,;:-/#@"), QStringLiteral("0123456789 ¿¡ «» %_\\ .,;:-/#@")},
        {QStringLiteral("한국어 中文 ١٢٣"), QStringLiteral("한국어 中文 ١٢٣")},
        {QString(), QString()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(database::_clave_comparacion(c.texto), c.clave);
        EXPECT_EQ(clave_utf8(utf8(c.texto)), utf8(c.clave));
    }
}

// Text read from the file and text typed on screen get the same key, for every code point; folding
// again changes nothing, so a key can be compared with a key.
TEST(Plegado, BytesYTextoDanLaMismaClaveEnCadaPuntoDeCodigo) {
    for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x20000 ? 1 : 97)) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const QString t = QString::fromUcs4(&c, 1);
        const QString k = plegado::clave(t);
        ASSERT_EQ(clave_utf8(utf8(t)), utf8(k)) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(plegado::clave(k), k) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Plegado, BytesMalFormadosSeQuedanComoEstan) {
    for (const QByteArray& raro : {QByteArray("An\xFF"), QByteArray("\xC0\xA1"), QByteArray("\xC3"),
                                   QByteArray("a\xE2\x82"), QByteArray("\xED\xA0\x80"), QByteArray("\xF4\x90\x80\x80")}) {
        SCOPED_TRACE(raro.toHex().toStdString());
        std::string esperada;
        for (const char b : raro) esperada.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b);
        EXPECT_EQ(clave_utf8(std::string_view(raro.constData(), static_cast<size_t>(raro.size()))), esperada);
    }
    // Valid sequences around a broken one are still folded.
    EXPECT_EQ(clave_utf8("\xC3\x91\xFF\xC3\x89"), std::string("n\xFF" "e"));
}

class ContienePlegado : public ::testing::Test {
protected:
    void SetUp() override { c.abrir(QStringLiteral(":memory:")); }
    QVariant en_motor(const QVariant& valor, const QVariant& texto) {
        return c.escalar(QStringLiteral("SELECT contiene_plegado(?, ?)"), {valor, texto});
    }
    Conexion c;
};

TEST_F(ContienePlegado, ElMotorContestaConLaMismaRegla) {
    const QStringList nombres = {QStringLiteral("Analgésico Ñandú 500 mg"), QStringLiteral("María de los Ríos"),
                                 QStringLiteral("PINGÜINO"), QStringLiteral("50% _x_ a\\b"), QStringLiteral("🐶 Firulais")};
    const QStringList textos = {QStringLiteral("ANALGÉSICO"), QStringLiteral("analgesico"), QStringLiteral("Analgésico"),
                                QStringLiteral("ñandú"),      QStringLiteral("NANDU"),      QStringLiteral("rios"),
                                QStringLiteral("güi"),        QStringLiteral("gui"),        QStringLiteral("%"),
                                QStringLiteral("_x_"),        QStringLiteral("a_b"),        QStringLiteral("\\"),
                                QStringLiteral("🐶"),          QStringLiteral("500 MG"),     QStringLiteral("qzx"),
                                QString()};
    int aciertos = 0;
    for (const QString& n : nombres)
        for (const QString& t : textos) {
            SCOPED_TRACE((n + " / " + t).toStdString());
            const bool esperado = database::_clave_comparacion(n).contains(database::_clave_comparacion(t));
            EXPECT_EQ(en_motor(n, t), QVariant(qlonglong(esperado ? 1 : 0)));
            EXPECT_EQ(plegado::contiene(utf8(n), utf8(t)), esperado);
            aciertos += esperado;
        }
    EXPECT_EQ(en_motor(nombres[0], QStringLiteral("ñandú")), QVariant(qlonglong(1)));
    EXPECT_EQ(en_motor(nombres[1], QStringLiteral("RIOS")), QVariant(qlonglong(1)));
    EXPECT_EQ(en_motor(nombres[3], QStringLiteral("a_b")), QVariant(qlonglong(0)));  // no wildcards
    EXPECT_GT(aciertos, 10);
    // NULL on either side is no answer, as with LIKE; a number is read as its text.
    EXPECT_TRUE(en_motor(QVariant(), QStringLiteral("a")).isNull());
    EXPECT_TRUE(en_motor(QStringLiteral("a"), QVariant()).isNull());
    EXPECT_EQ(en_motor(qlonglong(12345), QStringLiteral("234")), QVariant(qlonglong(1)));
    EXPECT_EQ(en_motor(4.5, QStringLiteral(".5")), QVariant(qlonglong(1)));
}

TEST_F(ContienePlegado, ElTextoBuscadoSePliegaUnaVezPorSentenciaYSirveATodasLasFilas) {
    c.ejecutar_script(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, nombre TEXT)"));
    for (const char* n : {"Ríos", "RIOS", "rios", "Río", "Ríoss", "Otro"})
        c.ejecutar(QStringLiteral("INSERT INTO t (nombre) VALUES (?)"), {QString::fromUtf8(n)});
    const auto ids = [&](const QString& texto) {
        QList<qint64> r;
        for (const Fila& f : c.consultar(QStringLiteral("SELECT id FROM t WHERE contiene_plegado(nombre, ?) ORDER BY id"),
                                         {texto}))
            r << f.entero(QStringLiteral("id"));
        return r;
    };
    EXPECT_EQ(ids(QStringLiteral("RÍOS")), (QList<qint64>{1, 2, 3, 5}));
    EXPECT_EQ(ids(QStringLiteral("rio")), (QList<qint64>{1, 2, 3, 4, 5}));  // the same statement, another text
    EXPECT_EQ(ids(QStringLiteral("otro")), (QList<qint64>{6}));
}

}  // namespace
