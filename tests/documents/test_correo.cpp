// Mail through a real local SMTP server with STARTTLS, and the messenger number.
#include "documents/correo.h"
#include "servidor_smtp.h"

#include "comun/texto_legible.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using correo::ConfigCorreo;
using json = nlohmann::json;

namespace {

// A value that is not a string makes get throw, which gtest reports as a failure, so a wrong type
// cannot pass for an empty text.
QString q(const json& j) { return QString::fromStdString(j.get<std::string>()); }

// A port on which nothing listens: bound by the system, then released.
int puerto_libre() {
    // The socket is never put to listen. It exists only so that the system hands out a port
    // number.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // Zeroing the struct leaves sin_port at 0, which asks the kernel to choose a port when
    // binding.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // getsockname reads this as the room available and writes back the size used. The chosen port
    // can be known only after bind, and must be read before close.
    socklen_t largo = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &largo);
    ::close(s);
    // The port comes in network byte order; without the swap a little-endian machine would return
    // another number.
    return ntohs(a.sin_port);
}

// gtest builds a new fixture for each test, so each one gets its own server process and folder:
// saved messages count from 1 and the event list starts empty. The trusted CA is set outside the
// object, which is why it has to be undone by hand.
class Correo : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so a server that did not start gives one clear
        // failure with its stderr instead of a chain of connection errors.
        ASSERT_TRUE(servidor.listo()) << servidor.errores().toStdString();
        correo::pruebas::confiar_en_ca(servidor.ca());
    }
    // The CA file lives in the server's temporary folder, which disappears with the fixture; the
    // next test must not inherit its path.
    void TearDown() override { correo::pruebas::confiar_en_ca(QString()); }
    ServidorSmtp servidor;
};

}  // namespace

TEST_F(Correo, EnviaElPdfConCabecerasCodificadas) {
    static const char crudo[] = "%PDF-1.4\n\0\r\n\xff\xfe binario";
    // The explicit length keeps what follows the embedded NUL, and the -1 drops the terminator the
    // compiler adds. Built from the bare pointer, the data would end at the first NUL.
    QByteArray pdf(crudo, sizeof crudo - 1);
    // The NUL, the CR LF and the bytes that are not UTF-8 would be damaged by any text handling;
    // the 5000 extra bytes force the encoded attachment over many lines.
    pdf += QByteArray(5000, 'x');
    const QString asunto = QStringLiteral("Veterinaria — reporte 20260830 1234");
    const QString cuerpo = QStringLiteral("Te comparto el reporte adjunto en PDF.\nSaludos, Ñandú 🐾 ¿qué tal?");
    // `usar_tls` missing from the stored record means STARTTLS.
    const auto config = correo::config_desde_json(QStringLiteral(
        R"({"host": "127.0.0.1", "puerto": %1, "usuario": "clinica@example.com", "remitente": " Clínica Luna ",
            "contrasena": "clave-ñ 1"})").arg(servidor.puerto()));
    // Fatal, because the optional is dereferenced from here on.
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->usar_tls);
    const auto r = correo::enviar_correo(*config, "dueno@example.org", asunto, cuerpo, pdf, "reporte_año 2026.pdf");
    ASSERT_TRUE(r.exito) << r.mensaje.toStdString();
    EXPECT_EQ(r.mensaje, "Correo enviado correctamente.");

    // The server is new for this test, so the only message sent is number 1. A missing or
    // unreadable file comes back as something other than an object, and the next check stops
    // before it is indexed.
    const json m = servidor.mensaje(1);
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(q(m["asunto"]), asunto);
    // The decoded subject is compared above; the raw header is checked too because the dash is not
    // ASCII and has to travel as an encoded word.
    EXPECT_TRUE(q(m["cabeceras_crudas"]["Subject"]).startsWith("=?UTF-8?B?"));
    // The blanks around the stored sender name are gone, and the account's user supplies the
    // address.
    EXPECT_EQ(q(m["de"]), "Clínica Luna <clinica@example.com>");
    EXPECT_EQ(q(m["para"]), "dueno@example.org");
    // The envelope is checked apart from the headers: it is what decides delivery, and the two are
    // sent separately.
    EXPECT_EQ(q(m["sobre_de"]), "clinica@example.com");
    EXPECT_EQ(m["sobre_para"], json::array({"dueno@example.org"}));
    ASSERT_EQ(m["partes"].size(), 2u);
    EXPECT_EQ(m["partes"][0]["tipo"], "text/plain");
    EXPECT_EQ(q(m["partes"][0]["texto"]), cuerpo);
    EXPECT_EQ(m["partes"][1]["tipo"], "application/pdf");
    EXPECT_EQ(m["partes"][1]["disposicion"], "attachment");
    EXPECT_EQ(q(m["partes"][1]["nombre"]), "reporte_año 2026.pdf");
    // Compared byte for byte with the original, so a changed line ending or a cut at the NUL would
    // show.
    EXPECT_EQ(servidor.archivo(q(m["partes"][1]["archivo"])), pdf);
    // STARTTLS came before the login, the login before the envelope.
    const QStringList ev = servidor.eventos();
    // Connection, login, sender and recipient make at least four steps. The check is fatal because
    // the next lines index the list.
    ASSERT_GE(ev.size(), 4);
    EXPECT_EQ(ev[0], "CONEXION");
    // The mechanism between the two ends is left open, since client and server agree on it. What
    // counts is that the login succeeded with TLS already on.
    EXPECT_TRUE(ev[1].startsWith("AUTH ") && ev[1].endsWith(" ok tls=True")) << ev[1].toStdString();
    EXPECT_EQ(ev[2], "MAIL FROM clinica@example.com");
}

TEST_F(Correo, RemitenteAsuntoLargoYNombrePorOmision) {
    struct Caso {
        QString remitente;
        QString de;
    };
    // A sender that is empty, or only blanks and line breaks, leaves the bare address. Quotes
    // inside a name are escaped and the whole name is quoted, or the header could not be read
    // back.
    const Caso casos[] = {
        {"", "clinica@example.com"},
        {"  \r\n ", "clinica@example.com"},
        {R"(Vet "Luna")", R"("Vet \"Luna\"" <clinica@example.com>)"},
    };
    // Long enough for several encoded words, with multi-byte characters at every boundary.
    const QString largo = QString("ñandú 🐾 —").repeated(12);
    // Counts the messages this server has saved. It is raised once per successful send, so the
    // three cases read messages 1 to 3 and the one without attachment reads 4.
    int n = 0;
    for (const Caso& c : casos) {
        ConfigCorreo cuenta = servidor.cuenta();
        cuenta.remitente = c.remitente;
        // No file name is passed here, so the name checked below is the default one.
        const auto r = correo::enviar_correo(cuenta, "dueno@example.org", largo, "hola", QByteArray("%PDF"));
        ASSERT_TRUE(r.exito) << r.mensaje.toStdString();
        const json m = servidor.mensaje(++n);
        EXPECT_EQ(q(m["cabeceras_crudas"]["From"]), c.de);
        EXPECT_EQ(q(m["asunto"]), largo);
        EXPECT_EQ(q(m["partes"][1]["nombre"]), "reporte.pdf");
    }
    // Without attachment only the text travels.
    const auto r = correo::enviar_correo(servidor.cuenta(), "dueno@example.org", "Hola", "texto");
    ASSERT_TRUE(r.exito) << r.mensaje.toStdString();
    const json m = servidor.mensaje(++n);
    // With no attachment argument there is no second part at all, not an empty one.
    ASSERT_EQ(m["partes"].size(), 1u);
    EXPECT_EQ(q(m["partes"][0]["texto"]), "texto");
}

TEST_F(Correo, NadaSeInyectaEnLasCabeceras) {
    // The subject and the file name each carry a line break followed by what would be a header of
    // its own. The file name is given without an attachment, so its encoding is checked directly
    // further down.
    const auto r = correo::enviar_correo(servidor.cuenta(), "dueno@example.org", "Hola\r\nBcc: otro@example.org",
                                         "cuerpo", std::nullopt, "a\r\nX-Malo: 1.pdf");
    ASSERT_TRUE(r.exito) << r.mensaje.toStdString();
    const json m = servidor.mensaje(1);
    // The line break became one blank: the text stays whole, but inside the subject.
    EXPECT_EQ(q(m["asunto"]), "Hola Bcc: otro@example.org");
    EXPECT_FALSE(m["cabeceras_crudas"].contains("Bcc"));
    // Neither did the address in the subject become a recipient of the envelope.
    EXPECT_EQ(m["sobre_para"], json::array({"dueno@example.org"}));
    // A name with special characters takes the extended form, percent-encoded: CR is %0D, LF is
    // %0A, the colon %3A and the blank %20. A simple name keeps the plain quoted form.
    EXPECT_EQ(correo::_disposicion_adjunto("a\r\nX-Malo: 1.pdf"),
              "Content-Disposition: attachment; filename*=UTF-8''a%0D%0AX-Malo%3A%201.pdf");
    EXPECT_EQ(correo::_disposicion_adjunto("reporte_1.pdf"), "Content-Disposition: attachment; filename=\"reporte_1.pdf\"");
}

TEST_F(Correo, FallasDevuelvenElMotivo) {
    struct Caso {
        const char* nombre;
        // Spoils one thing in an account that would otherwise work, so the failure can only come
        // from that change.
        std::function<void(ConfigCorreo&)> cambiar;
        QString empieza;    // expected start of the message
        // Tells a refusal made before touching the network from a failure during the conversation
        // with the server.
        bool hubo_conexion;
    };
    // A bad password or an unknown certificate is discovered only after connecting. The missing
    // TLS, the port out of range and the malformed host or user are refused beforehand, so the
    // server sees nothing.
    const Caso casos[] = {
        {"contraseña mala", [](ConfigCorreo& c) { c.contrasena = "otra"; }, "No se pudo enviar el correo: ", true},
        {"certificado ajeno", [](ConfigCorreo&) { correo::pruebas::confiar_en_ca(QString()); },
         "No se pudo enviar el correo: ", true},
        {"sin TLS con contraseña", [](ConfigCorreo& c) { c.usar_tls = false; },
         "No se pudo enviar el correo: sin TLS la contraseña viajaría sin cifrar. Activa TLS en Configuración > Mi "
         "Sistema > Correo…",
         false},
        {"nadie escucha", [](ConfigCorreo& c) { c.puerto = puerto_libre(); }, "No se pudo enviar el correo: ", false},
        {"puerto fuera de rango", [](ConfigCorreo& c) { c.puerto = 70000; },
         "No se pudo enviar el correo: el puerto debe estar entre 1 y 65535.", false},
        {"servidor con barra", [](ConfigCorreo& c) { c.host = "127.0.0.1/x"; },
         "No se pudo enviar el correo: el servidor de correo no es válido.", false},
        {"usuario con salto", [](ConfigCorreo& c) { c.usuario = "clinica@example.com\r\nBcc: x@y.z"; },
         "No se pudo enviar el correo: el usuario de la cuenta de correo no es una dirección válida.", false},
    };
    for (const Caso& c : casos) {
        // A server for each case, apart from the fixture's, so that the events read below belong
        // to this case alone.
        ServidorSmtp propio;
        ASSERT_TRUE(propio.listo());
        // Must come before the change: the case of the foreign certificate works by withdrawing
        // this trust, and the reverse order would give it back.
        correo::pruebas::confiar_en_ca(propio.ca());
        ConfigCorreo cuenta = propio.cuenta();
        c.cambiar(cuenta);
        const auto r = correo::enviar_correo(cuenta, "dueno@example.org", "a", "b", QByteArray("%PDF"));
        EXPECT_FALSE(r.exito) << c.nombre;
        EXPECT_TRUE(r.mensaje.startsWith(c.empieza)) << c.nombre << ": " << r.mensaje.toStdString();
        // Some cases fix only the start of the message, so this asks that a reason really follows
        // it.
        EXPECT_GT(r.mensaje.size(), QString("No se pudo enviar el correo: ").size()) << c.nombre;
        const QStringList ev = propio.eventos();
        EXPECT_EQ(ev.contains("CONEXION"), c.hubo_conexion) << c.nombre;
        // No failure gets as far as the envelope, so no half-sent message is left behind.
        EXPECT_FALSE(ev.join(' ').contains("MAIL FROM")) << c.nombre;
        EXPECT_FALSE(r.mensaje.contains(propio.CONTRASENA)) << c.nombre;
    }
}

TEST_F(Correo, DestinatariosQueNoSonUnaDireccion) {
    // Besides the incomplete addresses, the list holds line breaks, blanks, lists of two
    // addresses, a name with angle brackets and a quoted local part: forms that a mail client
    // might take but that are not one plain address.
    const QString invalidos[] = {"", "sin-arroba", "@example.org", "dueno@", "a@b@c", "dueno@example.org\r\nBcc: x@y.z",
                                 "dueno @example.org", "a@b.org, c@d.org", "a@b.org;c@d.org", "Ana <a@b.org>",
                                 "a\t@b.org", "\"a\"@b.org"};
    for (const QString& d : invalidos) {
        EXPECT_FALSE(correo::es_direccion_valida(d)) << d.toStdString();
        const auto r = correo::enviar_correo(servidor.cuenta(), d, "a", "b");
        EXPECT_EQ(r.mensaje, "No se pudo enviar el correo: Ingresa un correo de destinatario válido.") << d.toStdString();
    }
    // Not even a connection: the recipient is checked before the server is contacted.
    EXPECT_TRUE(servidor.eventos().isEmpty());
    // Tags with a plus sign and accented letters, also in the domain, are accepted.
    for (const QString d : {"dueno@example.org", "ana.pérez+vet@clínica.mx"}) EXPECT_TRUE(correo::es_direccion_valida(d));
}

TEST_F(Correo, ProbarConexionSoloInicia) {
    const auto r = correo::probar_conexion(servidor.cuenta());
    ASSERT_TRUE(r.exito) << r.mensaje.toStdString();
    EXPECT_EQ(r.mensaje, "Conexión exitosa: las credenciales son válidas.");
    const QStringList ev = servidor.eventos();
    // Exactly two steps, the connection and the login; a third would mean that the probe had begun
    // a message.
    ASSERT_EQ(ev.size(), 2) << ev.join(" | ").toStdString();
    EXPECT_TRUE(ev[1].endsWith(" ok tls=True"));

    ConfigCorreo mala = servidor.cuenta();
    mala.contrasena = "otra";
    const auto f = correo::probar_conexion(mala);
    EXPECT_FALSE(f.exito);
    EXPECT_TRUE(f.mensaje.startsWith("No se pudo conectar: ")) << f.mensaje.toStdString();
    // The refused login is the last thing the server records: after it the client tries nothing
    // else.
    EXPECT_TRUE(servidor.eventos().last().contains(" fallo "));
    // The password is still set, and that is what makes the lack of TLS a refusal; the relay test
    // below leaves both out and is let through.
    mala.usar_tls = false;
    EXPECT_EQ(correo::probar_conexion(mala).mensaje,
              "No se pudo conectar: sin TLS la contraseña viajaría sin cifrar. Activa TLS en Configuración > Mi Sistema > "
              "Correo…");
    EXPECT_FALSE(servidor.eventos().join(' ').contains("MAIL FROM"));
}

TEST(CorreoRelevo, SinContrasenaNiTlsVaPorLaRedDeLaClinica) {
    ServidorSmtp relevo(true);
    ASSERT_TRUE(relevo.listo()) << relevo.errores().toStdString();
    ConfigCorreo cuenta = relevo.cuenta();
    // Both have to be changed, because cuenta() always gives a password and asks for TLS.
    cuenta.contrasena.clear();
    cuenta.usar_tls = false;
    const auto r = correo::enviar_correo(cuenta, "dueno@example.org", "Hola", "texto", QByteArray("%PDF"));
    ASSERT_TRUE(r.exito) << r.mensaje.toStdString();
    const QStringList ev = relevo.eventos();
    // The user remains as the sender address, but without a password no login is attempted.
    EXPECT_FALSE(ev.join(' ').contains("AUTH"));
    EXPECT_TRUE(ev.contains("MAIL FROM clinica@example.com tls=False")) << ev.join(" | ").toStdString();
    EXPECT_EQ(relevo.mensaje(1)["sobre_para"], json::array({"dueno@example.org"}));
}

// Blanks around the host are trimmed, a port kept as text is read as a number, and an absent
// sender gives an empty text. What is not a JSON object gives no configuration, even when it is
// valid JSON such as a list or null.
TEST(ConfigCorreo, LeeElRegistroGuardado) {
    const auto c = correo::config_desde_json(
        R"({"host": " smtp.example.com ", "puerto": "465", "usuario": "a@b.c", "usar_tls": false, "contrasena": "x"})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->host, "smtp.example.com");
    EXPECT_EQ(c->puerto, 465);
    EXPECT_FALSE(c->usar_tls);
    EXPECT_EQ(c->remitente, "");
    for (const char* malo : {"", "no es json", "[1, 2]", "\"texto\"", "null"})
        EXPECT_FALSE(correo::config_desde_json(malo)) << malo;
}

TEST(Whatsapp, SoloQuedanLosDigitos) {
    const std::pair<QString, QString> casos[] = {
        {"+52 1 (000) 000-0000", "5210000000000"},
        {"", ""},
        {"000 000", "000000"},
        {"521٣٤", "521"},  // digits of other scripts are not ASCII digits
        {" 55-1234-5678 ext", "5512345678"},
    };
    for (const auto& [entrada, digitos] : casos) EXPECT_EQ(correo::normalizar_numero_whatsapp(entrada), digitos);
    // 52, 1 and the ten digits of the number make 13; the plus sign, blanks, brackets and hyphen
    // are dropped.
    EXPECT_EQ(correo::normalizar_numero_whatsapp("+52 1 (000) 000-0000").size(), 13);
}

// The smtps scheme needs both port 465 and TLS. With TLS on another port the address stays smtp,
// and an IPv6 host goes in brackets so that its colons are not taken for the port's.
TEST(CorreoDireccion, ElPuerto465HablaTlsDesdeElPrimerByte) {
    struct Caso {
        const char* host;
        int puerto;
        bool tls;
        const char* url;
    } casos[] = {
        {"smtp.gmail.com", 465, true, "smtps://smtp.gmail.com:465"},
        {"smtp.gmail.com", 587, true, "smtp://smtp.gmail.com:587"},
        {"relay.local", 465, false, "smtp://relay.local:465"},  // no TLS asked: a plain relay
        {"::1", 25, true, "smtp://[::1]:25"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(correo::url_smtp({.host = c.host, .puerto = c.puerto, .usar_tls = c.tls}), QString(c.url)) << c.host;
}

// Port 465 is reached through a detour to the test server's own port: the address libcurl is handed
// is still smtps://127.0.0.1:465, so the scheme and the allowed protocols are the real ones.
TEST(CorreoTlsImplicito, ElPuerto465EnviaYPruebaSobreTlsDesdeElPrimerByte) {
    // The fixture's server speaks STARTTLS, so this test starts its own and must set and undo the
    // trust itself.
    ServidorSmtp servidor(ServidorSmtp::Modo::TlsImplicito);
    ASSERT_TRUE(servidor.listo()) << servidor.errores().toStdString();
    correo::pruebas::confiar_en_ca(servidor.ca());
    correo::pruebas::desviar_puerto(465, servidor.puerto());
    ConfigCorreo cuenta = servidor.cuenta();
    cuenta.puerto = 465;

    const auto prueba = correo::probar_conexion(cuenta);
    // Not fatal on purpose: a return at this point would skip the two resets below and leave the
    // detour in place for later tests.
    EXPECT_TRUE(prueba.exito) << prueba.mensaje.toStdString();
    const auto r = correo::enviar_correo(cuenta, "dueno@example.org", "Reporte", "texto", QByteArray("%PDF-1.4"),
                                         "reporte.pdf");
    EXPECT_TRUE(r.exito) << r.mensaje.toStdString();
    correo::pruebas::desviar_puerto(0);
    correo::pruebas::confiar_en_ca(QString());

    const QStringList ev = servidor.eventos();
    // One connection for the probe and one for the send, both encrypted from the start.
    EXPECT_EQ(ev.count("CONEXION tls"), 2) << ev.join(" | ").toStdString();
    // The list is searched by whole entries, so this finds only a connection that began in the
    // clear, not the ones ending in "tls".
    EXPECT_FALSE(ev.contains("CONEXION")) << ev.join(" | ").toStdString();
    EXPECT_EQ(ev.count("AUTH PLAIN ok tls=True") + ev.count("AUTH LOGIN ok tls=True"), 2) << ev.join(" | ").toStdString();
    // The probe saves no message, so the send is number 1 although it was the second connection.
    EXPECT_EQ(servidor.mensaje(1)["sobre_para"], json::array({"dueno@example.org"}));
    EXPECT_EQ(servidor.mensaje(1)["partes"][1]["nombre"], "reporte.pdf");
}
