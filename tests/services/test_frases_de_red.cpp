// libcurl's failures reach the user as one Spanish sentence that says what to do, its own English text
// kept only as the detail, and never under two prefixes.
#include "documents/falla_curl.h"
#include "services/cliente_rest.h"
#include "services/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <curl/curl.h>

#include <thread>

namespace {

// The sentence before its detail: what the user reads first.
QString frase_sin_detalle(const QString& t) { return t.section(QStringLiteral(" (Detalle: "), 0, 0); }

TEST(FrasesDeRed, CadaFallaDeCurlEsUnaFraseEnEspanolConElTextoCrudoDeDetalle) {
    // The code picks the Spanish sentence, crudo is libcurl's own text and empieza the opening
    // expected. Codes may share a sentence: both resolve failures, for instance, read as the
    // server not being found.
    const struct {
        CURLcode codigo;
        const char* crudo;
        const char* empieza;
    } casos[] = {
        {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: api.mercadopago.com", "no se encontró el servidor."},
        {CURLE_COULDNT_RESOLVE_PROXY, "Could not resolve proxy: proxy", "no se encontró el servidor."},
        {CURLE_COULDNT_CONNECT, "Failed to connect to 127.0.0.1 port 1: Connection refused", "el servidor no aceptó la conexión."},
        {CURLE_OPERATION_TIMEDOUT, "Operation timed out after 10001 milliseconds", "el servidor tardó demasiado en responder."},
        {CURLE_SSL_CONNECT_ERROR, "error:0A00010B:SSL routines::wrong version number", "no se pudo establecer una conexión segura."},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: certificate has expired", "no se pudo establecer una conexión segura."},
        {CURLE_USE_SSL_FAILED, "STARTTLS not supported.", "no se pudo establecer una conexión segura."},
        {CURLE_URL_MALFORMAT, "URL using bad/illegal format or missing URL", "la dirección configurada no es válida."},
        {CURLE_UNSUPPORTED_PROTOCOL, "Protocol \"ftp\" not supported", "la dirección configurada no es válida."},
        {CURLE_TOO_MANY_REDIRECTS, "Maximum (5) redirects followed", "el servidor redirige sin fin."},
        {CURLE_LOGIN_DENIED, "Login denied", "el servidor rechazó el usuario o la contraseña."},
        {CURLE_RECV_ERROR, "Recv failure: Connection reset by peer", "se cortó la comunicación con el servidor."},
        {CURLE_GOT_NOTHING, "Empty reply from server", "se cortó la comunicación con el servidor."},
        // A cause with no sentence of its own still gets one in Spanish.
        {CURLE_WRITE_ERROR, "Failed writing received data to disk/application", "falló la comunicación con el servidor."},
    };
    for (const auto& c : casos) {
        const QString t = falla_curl::frase(c.codigo, QString::fromUtf8(c.crudo));
        EXPECT_TRUE(t.startsWith(QString::fromUtf8(c.empieza))) << t.toStdString();
        EXPECT_TRUE(t.endsWith(QStringLiteral(" (Detalle: %1)").arg(QString::fromUtf8(c.crudo)))) << t.toStdString();
        // The raw text may appear only after the detail mark. Cutting at that mark leaves the
        // sentence, which must be complete by itself and close with a full stop.
        EXPECT_FALSE(frase_sin_detalle(t).contains(QString::fromUtf8(c.crudo))) << t.toStdString();
        EXPECT_TRUE(frase_sin_detalle(t).endsWith(QLatin1Char('.'))) << t.toStdString();
    }
    // Two blanks count as no raw text, so the result ends with the advice and carries no empty
    // detail bracket.
    EXPECT_EQ(falla_curl::frase(CURLE_COULDNT_CONNECT, "  "),
              "el servidor no aceptó la conexión. Revisa la conexión a internet y el puerto, o inténtalo más tarde.")
        << "no raw text: no detail";
}

TEST(FrasesDeRed, LasFallasRealesLleganEnEspanolYConUnSoloPrefijo) {
    // A plain-HTTP server on loopback: an https request to it fails the TLS handshake.
    httplib::Server plano;
    plano.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    // Binding on this thread, before the listener starts, yields the port the system chose, so the
    // https case below can be built with it.
    const int puerto = plano.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop(), hence the thread. The wait after it makes sure the
    // server is running before a request is sent or stop() is called.
    std::thread hilo([&] { plano.listen_after_bind(); });
    while (!plano.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Each address fails at a different step: .invalid is a reserved ending that does not resolve,
    // port 1 is expected to be closed, the plain server cannot answer a TLS handshake, and gopher
    // is a scheme the client turns down.
    const struct {
        QString url;
        const char* empieza;
    } casos[] = {
        {QStringLiteral("https://servidor-que-no-existe.invalid/"), "no se encontró el servidor."},
        {QStringLiteral("http://127.0.0.1:1/"), "el servidor no aceptó la conexión."},
        {QStringLiteral("https://127.0.0.1:%1/").arg(puerto), "no se pudo establecer una conexión segura."},
        {QStringLiteral("gopher://127.0.0.1/"), "la dirección configurada no es válida."},
    };
    for (const auto& c : casos) {
        http::Solicitud s;
        s.url = c.url;
        s.espera_segundos = 5;
        const http::Respuesta r = http::solicitar(s);
        EXPECT_FALSE(r.ok()) << c.url.toStdString();
        EXPECT_TRUE(r.detalle.startsWith(QString::fromUtf8(c.empieza))) << r.detalle.toStdString();
        EXPECT_TRUE(r.detalle.contains(QStringLiteral(" (Detalle: "))) << r.detalle.toStdString();
    }
    // stop() makes listen_after_bind return, so it has to come before join(). The checks above use
    // EXPECT, which carries on after a failure; an early return would destroy a joinable thread
    // and end the process.
    plano.stop();
    hilo.join();

    // A text that already opens with «No se pudo conectar» stays as it is, whether or not a name
    // follows; "invalid token" has no such opening and gets it once.
    const struct {
        QString error, queda;
    } prefijos[] = {
        {"No se pudo conectar con Stripe: no se encontró el servidor.", "No se pudo conectar con Stripe: no se encontró el servidor."},
        {"No se pudo conectar: invalid token", "No se pudo conectar: invalid token"},
        {"invalid token", "No se pudo conectar: invalid token"},
    };
    for (const auto& p : prefijos) EXPECT_EQ(cliente_rest::con_un_prefijo(p.error), p.queda);
}

}  // namespace
