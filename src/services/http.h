#pragma once
// The one HTTPS client of the program (libcurl). Blocking: call it only off the GUI thread.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace http {

struct Solicitud {
    QString metodo = QStringLiteral("GET");
    QString url;
    QList<QPair<QByteArray, QByteArray>> cabeceras;
    QByteArray cuerpo;
    long espera_segundos = 10;
    // Bodies larger than this are cut off and the transfer fails.
    qint64 cuerpo_maximo = 1024 * 1024;
    bool seguir_redirecciones = true;
};

enum class Falla {
    ninguna,
    conexion,  // could not connect, timed out connecting, TLS failure, or an HTTP error status
    espera,    // timed out waiting for or reading the answer
    demasiado_grande,
    otra
};

struct Respuesta {
    Falla falla = Falla::ninguna;
    long estado = 0;  // HTTP status, 0 when none arrived
    QByteArray cuerpo;
    QString detalle;  // a failure in one Spanish sentence (falla_curl), libcurl's own text as its detail
    // Some of the request left this computer: the peer may have acted on it even without an answer.
    bool enviada = false;
    // A whole answer arrived (whatever its status).
    bool respondio = false;
    bool ok() const { return falla == Falla::ninguna; }
};

// Redirects are followed only to https addresses. An HTTP status of 400 or more is a connection failure.
Respuesta solicitar(const Solicitud& s);

}  // namespace http
