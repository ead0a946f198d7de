/*
 * Maps a libcurl result code to a Spanish sentence, grouping the codes that leave the user the
 * same thing to do, and then appends libcurl's raw text. It keeps no state and makes no libcurl
 * call, so the number passed in alone picks the sentence.
 */
#include "documents/falla_curl.h"

#include <curl/curl.h>

namespace falla_curl {

QString frase(int codigo, const QString& crudo) {
    QString s;
    // The code arrives as a plain int, which keeps curl's header out of falla_curl.h; a value that
    // no case names gets the default sentence.
    switch (static_cast<CURLcode>(codigo)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        s = QStringLiteral("no se encontró el servidor. Revisa la conexión a internet y la dirección configurada.");
        break;
    case CURLE_COULDNT_CONNECT:
        s = QStringLiteral("el servidor no aceptó la conexión. Revisa la conexión a internet y el puerto, o inténtalo más tarde.");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        s = QStringLiteral("el servidor tardó demasiado en responder. Revisa la conexión a internet e inténtalo de nuevo.");
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_USE_SSL_FAILED:
        s = QStringLiteral("no se pudo establecer una conexión segura. Revisa la fecha y hora del equipo y la dirección configurada.");
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        s = QStringLiteral("la dirección configurada no es válida. Revísala.");
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        s = QStringLiteral("el servidor redirige sin fin. Revisa la dirección configurada.");
        break;
    case CURLE_LOGIN_DENIED:
        s = QStringLiteral("el servidor rechazó el usuario o la contraseña. Revísalos.");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        s = QStringLiteral("se cortó la comunicación con el servidor. Inténtalo de nuevo.");
        break;
    default:
        s = QStringLiteral("falló la comunicación con el servidor. Inténtalo de nuevo.");
    }
    const QString detalle = crudo.trimmed();
    // Both texts go into one arg call, so a "%1" or "%2" inside libcurl's own text is not taken
    // for a placeholder. Blank raw text adds no empty detail.
    return detalle.isEmpty() ? s : QStringLiteral("%1 (Detalle: %2)").arg(s, detalle);
}

}  // namespace falla_curl
