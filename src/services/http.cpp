/*
 * Performs one blocking HTTP request with libcurl and reports the outcome as a Respuesta. Each
 * call to solicitar uses its own handle, and the global set-up is the only state shared between
 * calls. The body arrives through recibir, which enforces the size limit while data comes in.
 * After the transfer, status and connection data are read from the handle before it is released,
 * and the libcurl code is then sorted into a kind of failure.
 */
#include "services/http.h"

#include "documents/falla_curl.h"

#include <curl/curl.h>

#include <mutex>

namespace http {
namespace {

struct Recepcion {
    QByteArray* destino;
    qint64 maximo;
    bool excedido = false;
};

// The limit is checked before appending, so the stored body never exceeds it. With a maximum of 10
// and 8 bytes held, a piece of 2 is accepted and a piece of 3 ends the transfer.
size_t recibir(char* datos, size_t tam, size_t n, void* usuario) {
    auto* r = static_cast<Recepcion*>(usuario);
    const size_t total = tam * n;
    if (r->destino->size() + static_cast<qint64>(total) > r->maximo) {
        r->excedido = true;
        return 0;  // makes libcurl abort the transfer
    }
    r->destino->append(datos, static_cast<qsizetype>(total));
    return total;
}

void iniciar_curl() {
    static std::once_flag una_vez;
    // call_once makes simultaneous first requests from several threads wait for one
    // initialisation.
    std::call_once(una_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Respuesta solicitar(const Solicitud& s) {
    iniciar_curl();
    Respuesta r;
    CURL* c = curl_easy_init();
    if (!c) {
        r.falla = Falla::otra;
        r.detalle = QStringLiteral("No se pudo iniciar el cliente HTTP.");
        return r;
    }
    const QByteArray url = s.url.toUtf8();
    const QByteArray metodo = s.metodo.toUpper().toUtf8();
    Recepcion rec{&r.cuerpo, s.cuerpo_maximo};
    curl_slist* cabeceras = nullptr;
    for (const auto& [k, v] : s.cabeceras) cabeceras = curl_slist_append(cabeceras, (k + ": " + v).constData());
    // Zeroed so that an empty buffer can be told from a written one; libcurl does not fill it for
    // every error, and the generic text for the code is used then.
    char error[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for time-outs, which matters when requests run on several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, s.espera_segundos);
    // This limit covers the whole transfer, connecting included, so the two time-outs do not add
    // up.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, s.espera_segundos);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recibir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &rec);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, s.seguir_redirecciones ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // The first address may be http, but a redirect is followed only to https.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    if (metodo == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the bytes, so the request's body must stay
        // unchanged until the transfer ends. The explicit size lets it contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, s.cuerpo.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.cuerpo.size()));
    } else if (metodo != "GET") {
        // Replaces only the verb; a body is attached separately, and only when there is one.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, metodo.constData());
        if (!s.cuerpo.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, s.cuerpo.constData());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.cuerpo.size()));
        }
    }

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.estado);
    curl_off_t conectado = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &conectado);
    long enviados = 0;
    curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &enviados);
    r.enviada = enviados > 0;
    // A provisional text: a success clears it, and an HTTP error or an oversized answer replaces
    // it.
    r.detalle = falla_curl::frase(rc, QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc)));
    curl_slist_free_all(cabeceras);
    curl_easy_cleanup(c);

    if (rc == CURLE_OK) {
        r.respondio = true;
        // libcurl counts a 404 as a completed transfer, so the error is set here and its body
        // stays available. A redirect that was not followed, such as 302, is below the limit and
        // sets no failure.
        if (r.estado >= 400) {
            r.falla = Falla::conexion;
            r.detalle = QStringLiteral("HTTP %1").arg(r.estado);
        } else {
            r.detalle.clear();
        }
        return r;
    }
    // Must come before the switch: an aborted write has no case there and would be reported as
    // Falla::otra.
    if (rec.excedido) {
        r.falla = Falla::demasiado_grande;
        r.detalle = QStringLiteral("La respuesta es demasiado grande.");
        return r;
    }
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_URL_MALFORMAT:
        r.falla = Falla::conexion;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        // A time-out before the connection stood is a failure to connect; after it, a wait that ran out.
        r.falla = conectado == 0 ? Falla::conexion : Falla::espera;
        break;
    default:
        r.falla = Falla::otra;
    }
    return r;
}

}  // namespace http
