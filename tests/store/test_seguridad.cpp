// Protected secrets: what goes into the settings and what comes back out.
#include "store/seguridad.h"

#include "plataforma/proteccion_datos.h"
#include "store/errores.h"
#include "comun/mensajes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

namespace pp = plataforma::pruebas;

class Seguridad : public ::testing::Test {
protected:
    void SetUp() override {
        antes = pp::carpeta_de_clave_de_pruebas();
        ASSERT_TRUE(tmp.isValid());
        pp::usar_carpeta_de_clave(tmp.filePath(QStringLiteral("clave")).toStdString());
    }
    void TearDown() override {
        pp::simular_fallo(false);
        pp::usar_carpeta_de_clave(antes);
    }
    std::string antes;
    QTemporaryDir tmp;
};

TEST_F(Seguridad, IdaYVueltaConAcentosYEnie) {
    for (const QString& secreto : {QStringLiteral("Contraseña"), QStringLiteral("pingüino ÁÉÍÓÚ ñÑ €"),
                                   QStringLiteral("\uFEFFcon BOM"), QStringLiteral("sk_test_51Hx9")}) {
        const QString protegido = seguridad::cifrar_texto(secreto);
        // Standard Base64 with its filler: ASCII that fits a JSON string and hides the secret.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$")).match(protegido).hasMatch()) << protegido.toStdString();
        EXPECT_EQ(protegido.size() % 4, 0);
        EXPECT_FALSE(protegido.contains(secreto));
        EXPECT_FALSE(QByteArray::fromBase64(protegido.toLatin1()).contains(secreto.toUtf8()));
        EXPECT_EQ(seguridad::descifrar_texto(protegido), secreto);
    }
}

TEST_F(Seguridad, DosProteccionesDifierenYAmbasSeLeen) {
    const QString a = seguridad::cifrar_texto(QStringLiteral("clave"));
    const QString b = seguridad::cifrar_texto(QStringLiteral("clave"));
    EXPECT_NE(a, b);
    EXPECT_EQ(seguridad::descifrar_texto(a), QStringLiteral("clave"));
    EXPECT_EQ(seguridad::descifrar_texto(b), QStringLiteral("clave"));
}

TEST_F(Seguridad, VacioQuedaVacio) {
    EXPECT_EQ(seguridad::cifrar_texto(QStringLiteral("")), QStringLiteral(""));
    EXPECT_TRUE(seguridad::cifrar_texto(QString()).isNull());
    EXPECT_EQ(seguridad::descifrar_texto(QStringLiteral("")), QStringLiteral(""));
    EXPECT_TRUE(seguridad::descifrar_texto(QString()).isNull());
    // Even with protection unavailable an empty password is simply stored empty.
    pp::simular_fallo(true);
    EXPECT_EQ(seguridad::cifrar_texto(QStringLiteral("")), QStringLiteral(""));
}

TEST_F(Seguridad, LoQueNoEsUnSecretoProtegidoVuelveIgual) {
    const QString bueno = seguridad::cifrar_texto(QStringLiteral("secreto"));
    QByteArray alterado = QByteArray::fromBase64(bueno.toLatin1());
    alterado[alterado.size() - 1] = static_cast<char>(alterado.at(alterado.size() - 1) ^ 1);
    // A genuine protected value whose bytes are not UTF-8 text.
    const std::string invalido = plataforma::proteger_para_usuario(std::string("\xff\xfe", 2));
    const QString utf8_invalido =
        QString::fromLatin1(QByteArray(invalido.data(), static_cast<qsizetype>(invalido.size())).toBase64());
    const QString casos[] = {
        QStringLiteral("mi contraseña"),          // clear, with a blank and an accent
        QStringLiteral("abc def"),                // blank
        QStringLiteral("cGFzc3dvcmQ="),           // valid Base64 of "password", not protected
        QStringLiteral("hunter22"),               // valid Base64 alphabet and length, not protected
        bueno.left(bueno.size() - 4),             // truncated
        bueno + QStringLiteral("===="),           // extra filler
        QString(bueno).replace(QLatin1Char('='), QString()) + QStringLiteral("A"),  // wrong filler
        QString::fromLatin1(alterado.toBase64()),  // tampered
        utf8_invalido,                              // unprotects, but not to text
    };
    for (const QString& valor : casos) EXPECT_EQ(seguridad::descifrar_texto(valor), valor) << valor.toStdString();
}

TEST_F(Seguridad, ProtegidoPorOtroUsuarioVuelveIgual) {
    const QString protegido = seguridad::cifrar_texto(QStringLiteral("token"));
    pp::usar_carpeta_de_clave(tmp.filePath(QStringLiteral("otro")).toStdString());
    EXPECT_EQ(seguridad::descifrar_texto(protegido), protegido);
}

// A reader about to use a secret tells a protected value it cannot read (key lost, value altered) from
// a password stored in clear by an older version, which is still used.
TEST_F(Seguridad, UnSecretoQueNoSePuedeLeerNoSeUsaComoSecreto) {
    const QString protegido = seguridad::cifrar_texto(QStringLiteral("contraseña del correo"));
    QByteArray bytes = QByteArray::fromBase64(protegido.toLatin1());
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    const QString alterado = QString::fromLatin1(bytes.toBase64());
    const struct {
        const char* que;
        QString guardado;
        bool clave_perdida;
        std::optional<QString> leido;
    } casos[] = {
        {"protegido y legible", protegido, false, QStringLiteral("contraseña del correo")},
        {"la clave del usuario se perdió", protegido, true, std::nullopt},
        {"valor alterado", alterado, false, std::nullopt},
        {"guardado en claro", QStringLiteral("mi clave de siempre"), false, QStringLiteral("mi clave de siempre")},
        {"en claro y con forma de Base64", QStringLiteral("cGFzc3dvcmQ="), false, QStringLiteral("cGFzc3dvcmQ=")},
        {"vacío", QString(), true, QString()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        pp::usar_carpeta_de_clave(tmp.filePath(QString::fromLatin1(c.clave_perdida ? "perdida" : "clave")).toStdString());
        EXPECT_EQ(seguridad::leer_secreto(c.guardado), c.leido);
        // The lenient reading of the settings still gives the value back as stored.
        EXPECT_EQ(seguridad::descifrar_texto(c.guardado), c.leido.value_or(c.guardado));
    }
    EXPECT_EQ(seguridad::SECRETO_ILEGIBLE, QStringLiteral("no se pudo leer la contraseña guardada: escríbela de nuevo"));
}

TEST_F(Seguridad, SinProteccionNoSeDevuelveEnClaro) {
    pp::simular_fallo(true);
    const QString m = mensaje_de<ErrorOperacional>([] { seguridad::cifrar_texto(QStringLiteral("contraseña")); });
    EXPECT_TRUE(m.startsWith(QStringLiteral("No se pudo proteger el dato secreto"))) << m.toStdString();
    EXPECT_FALSE(m.contains(QStringLiteral("contraseña")));
    // Reading never fails: a value comes back unchanged when it cannot be unprotected.
    EXPECT_EQ(seguridad::descifrar_texto(QStringLiteral("cGFzc3dvcmQ=")), QStringLiteral("cGFzc3dvcmQ="));
}

}  // namespace
