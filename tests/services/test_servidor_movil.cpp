// Pairing key, QR text, canonical JSON and envelopes, against the published token vectors and against
// Python's Fernet playing the phone.
#include "services/servidor_movil.h"

#include "comun/bd_temporal.h"
#include "comun/mensajes.h"
#include "store/acceso_conexion.h"
#include "services/telefono_python.h"

#include "plataforma/proteccion_datos.h"
#include "store/seguridad.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using nlohmann::json;
namespace sm = servidor_movil;

namespace {

// Reads one JSON vector file from the test data folder. The open is checked with EXPECT because
// ASSERT needs a function that returns void; if the open fails, the text read is empty and
// json::parse throws, which ends the calling test.
json vectores(const char* nombre) {
    QFile f(QStringLiteral(VET_DATOS_PRUEBA "/fernet/") + QLatin1String(nombre));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nombre;
    return json::parse(f.readAll().toStdString());
}

QString q(const json& v) { return QString::fromStdString(v.get<std::string>()); }

// Builds an envelope by hand around any carga, so a test can pair a token with a label of its
// choice. The label defaults to the one envolver_con_llave writes; passing a null json leaves
// "cifrado" out altogether.
json sobre_de(const QString& carga, const json& cifrado = {{"kdf", "sha256-directo"}}) {
    json s = {{"tipo", "movil_bandeja"}, {"version", 1}, {"carga", carga.toStdString()}};
    if (!cifrado.is_null()) s["cifrado"] = cifrado;
    return s;
}

// Turns an attempt to open into the text a test compares: the message of the error thrown, or
// SIN_ERROR when the envelope opens. The opened content is dropped, so tests that care about it
// call abrir_con_llave themselves.
QString mensaje_al_abrir(const json& sobre, const QString& llave) {
    return mensaje_de([&] { sm::abrir_con_llave(sobre, llave); });
}

}  // namespace

TEST(Fernet, ReproduceElVectorDeGeneracionByteAByte) {
    for (const json& v : vectores("generate.json")) {
        QByteArray iv;
        for (const int b : v["iv"]) iv.append(char(b));
        // A token depends on the time and the IV as well as on key and text. With both taken from
        // the vector instead of the clock and a random source, the output is fixed and can be
        // compared whole.
        const auto momento = QDateTime::fromString(q(v["now"]), Qt::ISODate).toSecsSinceEpoch();
        EXPECT_EQ(sm::_sellar_token(q(v["secret"]), QByteArray::fromStdString(v["src"]), quint64(momento), iv),
                  QByteArray::fromStdString(v["token"]));
    }
}

TEST(Fernet, AbreElVectorDeVerificacion) {
    for (const json& v : vectores("verify.json")) {
        const auto claro = sm::_abrir_token(q(v["secret"]), QByteArray::fromStdString(v["token"]));
        // ASSERT rather than EXPECT: the next line dereferences the optional, which is undefined
        // when it is empty.
        ASSERT_TRUE(claro.has_value());
        EXPECT_EQ(*claro, QByteArray::fromStdString(v["src"]));
    }
}

TEST(Fernet, VectoresInvalidosSinLimiteDeEdad) {
    // Without an age limit the two time-stamp cases have a good MAC: they open (to empty bytes), and
    // as envelopes they are not understood. Every other case is a foreign or broken token.
    for (const json& v : vectores("invalid.json")) {
        // The wording of the vector's description decides which result is expected, so a reworded
        // description in the data file would change the expectation.
        const QString desc = q(v["desc"]);
        const bool por_tiempo = desc == QStringLiteral("expired TTL") || desc.startsWith(QStringLiteral("far-future"));
        const auto claro = sm::_abrir_token(q(v["secret"]), QByteArray::fromStdString(v["token"]));
        EXPECT_EQ(claro.has_value(), por_tiempo) << desc.toStdString();
        EXPECT_EQ(mensaje_al_abrir(sobre_de(q(v["token"])), q(v["secret"])),
                  por_tiempo ? sm::MENSAJE_NO_SE_ENTIENDE : sm::MENSAJE_NO_VINCULADO)
            << desc.toStdString();
    }
}

TEST(Fernet, TokenCortadoORellenadoDeOtraFormaNoAbre) {
    const QString llave = sm::llave_de_sesion(QStringLiteral("clave-de-prueba-0123456789abcdef"));
    const json sobre = sm::envolver_con_llave(sm::TIPO_ACUSE, {{"a", 1}}, llave);
    const QString carga = q(sobre["carga"]);
    // The padded variants below need a token that ends in '='. This one does: the 7 bytes of
    // {"a":1} fill one 16-byte cipher block, so the token has 1 + 8 + 16 + 16 + 32 = 73 bytes,
    // which base64 writes as 100 characters with two '='. A payload of three blocks gives 105
    // bytes and no padding, and this check would stop the test.
    ASSERT_TRUE(carga.endsWith(QLatin1Char('=')));
    QString sin_relleno = carga;
    while (sin_relleno.endsWith(QLatin1Char('='))) sin_relleno.chop(1);
    QString bits_altos = carga;  // the same bytes spelled with non-zero unused bits
    const int ultimo = int(carga.indexOf(QLatin1Char('='))) - 1;
    bits_altos[ultimo] = QChar(bits_altos[ultimo].unicode() == 'A' ? 'B' : bits_altos[ultimo].unicode() ^ 1);
    // Cutting 8 characters leaves 92, still a multiple of four, so that case decodes as base64 and
    // has to fail on what it holds. The 20-character cut decodes to 15 bytes, fewer than the fixed
    // fields of a token take.
    const QStringList malas = {carga.left(carga.size() - 8), sin_relleno, carga + QStringLiteral("===="),
                               QStringLiteral(" ") + carga, carga.toUpper(), bits_altos, carga.left(20)};
    for (const QString& m : malas)
        EXPECT_EQ(mensaje_al_abrir(sobre_de(m), llave), sm::MENSAJE_NO_VINCULADO) << m.toStdString();
    // The untouched envelope still opens, which shows that the refusals above come from the
    // changes to the text and not from the key or the label.
    EXPECT_EQ(sm::abrir_con_llave(sobre, llave), (json{{"a", 1}}));
}

TEST(Sobres, LlaveDeSesionYSobresDistintosDelMismoContenido) {
    // The session key is the SHA-256 of the pairing key in URL-safe base64, as the '-' and '_'
    // show. "abc" has a well-known digest that starts ba 78 16, which gives "ungW".
    EXPECT_EQ(sm::llave_de_sesion(QStringLiteral("abc")), QStringLiteral("ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0="));
    const QString clave = sm::clave_nueva();
    EXPECT_EQ(clave.size(), 32);
    EXPECT_FALSE(clave.contains(QLatin1Char('=')));
    EXPECT_NE(sm::clave_nueva(), clave);
    const QString llave = sm::llave_de_sesion(clave);
    // A 32-byte digest takes 43 base64 characters plus one '=', hence 44.
    EXPECT_EQ(llave.size(), 44);
    EXPECT_TRUE(llave.endsWith(QLatin1Char('=')));
    EXPECT_EQ(sm::llave_de_sesion(clave), llave);
    EXPECT_EQ(mensaje_de([] { sm::llave_de_sesion(QString()); }), QStringLiteral("Hace falta la clave de la vinculación."));
    const json datos = {{"x", "ñ"}, {"n", 150.0}};
    const json a = sm::envolver_con_llave(sm::TIPO_FOTO, datos, llave);
    const json b = sm::envolver_con_llave(sm::TIPO_FOTO, datos, llave);
    // Equal content sealed twice under one key gives different tokens, so carga can't be used to
    // tell whether two envelopes say the same thing.
    EXPECT_NE(a["carga"], b["carga"]);
    EXPECT_EQ(a["tipo"], "movil_foto");
    EXPECT_EQ(a["version"], 1);
    EXPECT_EQ(a["cifrado"], (json{{"kdf", "sha256-directo"}}));
    EXPECT_EQ(sm::abrir_con_llave(a, llave), datos);
}

// Checks which message wins when an envelope is wrong in more than one way. The table follows the
// order of the checks: shape of the envelope, label, token, then the decrypted content.
TEST(Sobres, LosCuatroMensajesDeAperturaEnSuOrden) {
    const QString llave = sm::llave_de_sesion(QStringLiteral("clave-de-prueba-0123456789abcdef"));
    const QString otra = sm::llave_de_sesion(QStringLiteral("clave-renovada-0123456789abcdefg"));
    const json bueno = sm::envolver_con_llave(sm::TIPO_BANDEJA, {{"operaciones", json::array()}}, llave);
    // Works on a copy of the good envelope, so each case differs from it in one field and the
    // cases don't affect one another.
    auto con = [&](const char* clave, const json& valor) {
        json s = bueno;
        s[clave] = valor;
        return s;
    };
    json sin_cifrado = bueno;
    sin_cifrado.erase("cifrado");
    const QByteArray lista = QByteArrayLiteral("[1,2,3]");
    const QByteArray no_json = QByteArrayLiteral("{\"a\":");
    // The byte 0xFF can't occur in UTF-8. The backslash right after it also ends the hex escape; a
    // hex digit in that place would be read as part of the number.
    const QByteArray mal_utf8 = QByteArrayLiteral("{\"a\":\"\xff\"}");
    const QByteArray profundo = QByteArray(65, '[') + QByteArray(65, ']');
    // The outer object counts as a level: 1 + 63 lists = 64, the deepest nesting accepted. It has
    // to be an object, since a bare list is refused whatever its depth, as the "lista cifrada"
    // case shows.
    const QByteArray justo = QByteArrayLiteral("{\"a\":") + QByteArray(63, '[') + QByteArray(63, ']') + "}";
    // Seals raw bytes directly, so broken JSON and bad UTF-8 can travel inside a token with a good
    // MAC. The time 1000 falls in 1970, and the last two sealed cases differ only in content, so
    // age plays no part in the result.
    auto sellado = [&](const QByteArray& claro) {
        return sobre_de(QString::fromLatin1(sm::_sellar_token(llave, claro, 1000, QByteArray(16, '\x07'))));
    };
    const struct {
        const char* caso;
        json sobre;
        QString mensaje;
    } casos[] = {
        {"una lista", json::array({1}), sm::MENSAJE_NO_ES_SOBRE},
        {"sin carga", [&] { json s = bueno; s.erase("carga"); return s; }(), sm::MENSAJE_NO_ES_SOBRE},
        {"carga numérica", con("carga", 5), sm::MENSAJE_NO_ES_SOBRE},
        // The label is tested before the token: a broken carga with a foreign kdf is "not of this pairing".
        {"basura con kdf ajeno", [&] { json s = con("carga", "hola"); s["cifrado"] = {{"kdf", "x"}}; return s; }(),
         sm::MENSAJE_OTRA_VINCULACION},
        {"sin cifrado aunque descifre", sin_cifrado, sm::MENSAJE_OTRA_VINCULACION},
        {"cifrado vacío", con("cifrado", json::object()), sm::MENSAJE_OTRA_VINCULACION},
        {"kdf ajeno", con("cifrado", {{"kdf", "pbkdf2"}}), sm::MENSAJE_OTRA_VINCULACION},
        {"cifrado texto", con("cifrado", "sha256-directo"), sm::MENSAJE_OTRA_VINCULACION},
        {"otra llave", sobre_de(q(sm::envolver_con_llave(sm::TIPO_BANDEJA, {}, otra)["carga"])), sm::MENSAJE_NO_VINCULADO},
        {"carga no ASCII", con("carga", q(bueno["carga"]).toStdString() + "ñ"), sm::MENSAJE_NO_VINCULADO},
        {"carga basura", con("carga", "hola"), sm::MENSAJE_NO_VINCULADO},
        {"lista cifrada", sellado(lista), sm::MENSAJE_NO_SE_ENTIENDE},
        {"json cortado", sellado(no_json), sm::MENSAJE_NO_SE_ENTIENDE},
        {"utf-8 inválido", sellado(mal_utf8), sm::MENSAJE_NO_SE_ENTIENDE},
        {"65 niveles", sellado(profundo), sm::MENSAJE_NO_SE_ENTIENDE},
        {"64 niveles", sellado(justo), SIN_ERROR},
        {"tipo y versión no se miran", con("version", 99), SIN_ERROR},
    };
    for (const auto& c : casos) EXPECT_EQ(mensaje_al_abrir(c.sobre, llave), c.mensaje) << c.caso;
}

TEST(Sobres, IdaYVueltaConElFernetDePython) {
    const QString clave = sm::clave_nueva();
    const QString llave = sm::llave_de_sesion(clave);
    // Mixes accents, a character outside the basic plane, a whole-valued real, null, and a quote,
    // backslash and newline, the places where two JSON writers tend to differ.
    const json datos = {{"nombre", "Ñandú Pérez 😀"}, {"peso", 4.0}, {"n", 3}, {"lista", {true, nullptr, "x\"y\\z\n"}}};
    // Computer seals, phone opens.
    const auto abierto = telefono_py({QStringLiteral("abrir"), llave},
                                     texto_json(sm::envolver_con_llave(sm::TIPO_FOTO, datos, llave)));
    ASSERT_EQ(abierto.codigo, 0) << abierto.errores.toStdString();
    // nlohmann::json compares numbers by value, so 4.0 and 4 count as equal here. How numbers are
    // spelled is covered by the table in the JsonCanonico test.
    EXPECT_EQ(abierto.json(), datos);
    // Phone seals, computer opens.
    const auto sellado = telefono_py({QStringLiteral("sellar"), llave, sm::TIPO_BANDEJA}, texto_json(datos));
    // The exit code is checked first because the output is parsed as an envelope right after, and
    // a failed run need not have printed one.
    ASSERT_EQ(sellado.codigo, 0) << sellado.errores.toStdString();
    EXPECT_EQ(sm::abrir_con_llave(sellado.json(), llave), datos);
    // A phone paired before a renewal.
    const QString renovada = sm::llave_de_sesion(sm::clave_nueva());
    EXPECT_EQ(mensaje_al_abrir(sellado.json(), renovada), sm::MENSAJE_NO_VINCULADO);
    const auto ajeno = telefono_py({QStringLiteral("abrir"), renovada},
                                   texto_json(sm::envolver_con_llave(sm::TIPO_FOTO, datos, llave)));
    // The phone script answers a token sealed with another key with exit code 3, distinct from the
    // 0 of success.
    EXPECT_EQ(ajeno.codigo, 3);
}

TEST(Sobres, UnTokenDeHaceDiasAbre) {
    const QString llave = sm::llave_de_sesion(QStringLiteral("clave-de-prueba-0123456789abcdef"));
    // Nine days are 9 * 86400 = 777600 seconds. The envelope must open all the same, since no age
    // limit applies.
    const quint64 hace_nueve_dias = quint64(QDateTime::currentSecsSinceEpoch() - 9 * 86400);
    const QByteArray token = sm::_sellar_token(llave, "{\"a\":1}", hace_nueve_dias, QByteArray(16, '\x01'));
    EXPECT_EQ(sm::abrir_con_llave(sobre_de(QString::fromLatin1(token)), llave), (json{{"a", 1}}));
}

TEST(JsonCanonico, IgualAlDePythonEnUnaTablaDeValores) {
    // Values sit at the edges of formatting. 9007199254740993 is 2^53 + 1, which a double would
    // round to ...992; 1e15 and 1e16, like 0.0001 and 1e-5, lie on either side of where Python
    // switches to an exponent. The string with a NUL needs its explicit length of 5, or it would
    // end at the NUL. Object keys are held sorted by their bytes ("" then "B" then "a"), so the
    // order written here is lost before _canonico runs.
    const json valores = {
        {"enteros", {0, -1, 42, 9007199254740993LL, std::numeric_limits<qint64>::min()}},
        {"reales", {150.0, 0.1, 0.30000000000000004, 1e16, 1e15, 9999999999999998.0, 1e-5, 0.0001, 0.00012345,
                    -0.0, 2.5e-310, 1e22, 123456.789, 1.5e300, -1.5e-7, 449.5, 5e-324, 1.7976931348623157e308,
                    12345678901234567890.0, 0.5, 100.25}},
        {"textos", {"", "ñandú", "\"comillas\" y \\", "tab\tlinea\nfin\r", std::string("nul\0x", 5), "\x1f\x7f",
                    "\u2028\u2029", "😀 emoji", "</script>"}},
        {"logicos", {true, false, nullptr}},
        {"claves", {{"b", 1}, {"a", 2}, {"B", 3}, {"á", 4}, {"z", 5}, {"é", {{"y", 1}, {"x", 2}}}, {"😀", 6}, {"", 7}}},
        {"vacios", {json::object(), json::array()}},
    };
    const auto python = telefono_py({QStringLiteral("canonico")}, texto_json(valores));
    ASSERT_EQ(python.codigo, 0) << python.errores.toStdString();
    EXPECT_EQ(sm::_canonico(valores), python.salida.toStdString());
}

TEST(TextoQr, CompactoSoloAsciiYConElOrdenDeSusClaves) {
    const QString clave = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz012-_9");
    const QString con_dueno = sm::texto_de_vinculacion(QStringLiteral("Veterinaria Peñón"), clave,
                                                       QStringLiteral("192.168.1.20"), 45461,
                                                       QStringLiteral("Dra. Ángela 😀"), QStringLiteral("angela"));
    // The raw text is compared, not the parsed JSON, because parsing would hide the key order and
    // any spaces. The emoji U+1F600 lies beyond 16 bits and is written as the surrogate pair d83d
    // de00.
    EXPECT_EQ(con_dueno, QStringLiteral("{\"app\":\"tazumi-movil\",\"v\":1,\"ip\":\"192.168.1.20\",\"puerto\":45461,"
                                        "\"negocio\":\"Veterinaria Pe\\u00f1\\u00f3n\",\"clave\":\"") +
                             clave + QStringLiteral("\",\"dueno\":\"Dra. \\u00c1ngela \\ud83d\\ude00\",\"usuario\":\"angela\"}"));
    for (const QChar c : con_dueno) EXPECT_LT(c.unicode(), 128);
    const QString sin_dueno = sm::texto_de_vinculacion(QStringLiteral("Mi Veterinaria"), clave, QStringLiteral("10.0.0.5"));
    // Without an owner both "dueno" and "usuario" are left out rather than written empty, so
    // "clave" closes the object. The port, also omitted in this call, falls back to 45460.
    EXPECT_TRUE(sin_dueno.endsWith(QStringLiteral("\"clave\":\"") + clave + QStringLiteral("\"}")));
    EXPECT_TRUE(sin_dueno.contains(QStringLiteral("\"puerto\":45460")));
    const json leido = json::parse(sm::texto_de_vinculacion(QStringLiteral("X"), clave).toStdString());
    // With no address given, the text carries the machine's own network address, which must not be
    // empty or the phone would have nowhere to connect.
    EXPECT_EQ(q(leido["ip"]), sm::ip_de_la_red());
    EXPECT_FALSE(sm::ip_de_la_red().isEmpty());
}

// Adds nothing to BdTemporal; it gives these tests their own suite name. GoogleTest builds a new
// fixture object for each test.
class ClaveDeVinculacion : public BdTemporal {};

TEST_F(ClaveDeVinculacion, SeCreaUnaVezProtegidaYSeRenueva) {
    const QString clave = sm::clave_de_vinculacion(*db);
    EXPECT_EQ(clave.size(), 32);
    const QString guardada = db->get_config(sm::CONFIG_CLAVE);
    EXPECT_NE(guardada, clave);
    // What is stored is the protected form: it differs from the key, and decrypting it gives the
    // key back.
    EXPECT_EQ(seguridad::descifrar_texto(guardada), clave);
    // Another connection (the server thread) reads the same key.
    EXPECT_EQ(sm::clave_de_vinculacion(*otra_conexion()), clave);
    const QString nueva = sm::renovar_clave_de_vinculacion(*db);
    EXPECT_NE(nueva, clave);
    // A renewal has to be committed by the time it returns; otherwise this second connection would
    // still see the old key.
    EXPECT_EQ(sm::clave_de_vinculacion(*otra_conexion()), nueva);
}

// A stored key is read without the write lock: another connection in the middle of a write does not
// make the reader wait (here it would fail at once, its wait for a lock being none).
TEST_F(ClaveDeVinculacion, SeLeeMientrasOtraConexionEscribe) {
    // The key must exist before the lock is taken below, because creating it needs a write, and
    // the reader could not make one while the other connection holds the lock.
    const QString clave = sm::clave_de_vinculacion(*db);
    const auto lectora = otra_conexion();
    conexion_de(*lectora).ejecutar_script(QStringLiteral("PRAGMA busy_timeout = 0"));
    // IMMEDIATE takes the write lock at once. A plain BEGIN would take none until the first write,
    // and the test would prove nothing.
    conexion_de(*db).ejecutar_script(QStringLiteral("BEGIN IMMEDIATE"));
    EXPECT_EQ(sm::clave_de_vinculacion(*lectora), clave);
    // The read must not leave a transaction open on the reader's connection.
    EXPECT_FALSE(conexion_de(*lectora).en_transaccion());
    conexion_de(*db).ejecutar_script(QStringLiteral("ROLLBACK"));
}

// A key stored as plain text stays valid, so phones already paired with it keep working. The first
// read returns it unchanged and replaces the stored text with the protected form.
TEST_F(ClaveDeVinculacion, UnaClaveEnClaroSigueValiendoYQuedaProtegida) {
    const QString en_claro = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz012-_9");
    db->set_config(sm::CONFIG_CLAVE, en_claro);
    EXPECT_EQ(sm::clave_de_vinculacion(*db), en_claro);
    const QString guardada = db->get_config(sm::CONFIG_CLAVE);
    EXPECT_NE(guardada, en_claro);
    EXPECT_EQ(seguridad::descifrar_texto(guardada), en_claro);
    // This second read goes through the protected form and must give the same key as the first.
    EXPECT_EQ(sm::clave_de_vinculacion(*db), en_claro);
}

TEST_F(ClaveDeVinculacion, SinProteccionNoSeGuardaNada) {
    // The simulated failure stays on until it is switched off. EXPECT_THROW records a wrong or
    // absent exception without leaving the test, so the line that switches it off is still reached
    // and later tests are not affected.
    plataforma::pruebas::simular_fallo(true);
    EXPECT_THROW(sm::clave_de_vinculacion(*db), ErrorOperacional);
    EXPECT_THROW(sm::renovar_clave_de_vinculacion(*db), ErrorOperacional);
    plataforma::pruebas::simular_fallo(false);
    // Neither call may fall back to storing the key unprotected: the setting is still empty, and
    // the exceptions have left no transaction open on the connection.
    EXPECT_EQ(db->get_config(sm::CONFIG_CLAVE), QString());
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
}
