#pragma once
// A real SMTP server for the tests: tests/datos/servidor_smtp.py under Debian's Python (it has
// aiosmtpd), STARTTLS before AUTH with a throw-away CA, one account, each message saved as JSON.
// Started on a free port, stopped by its pid.
#include "documents/correo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/types.h>

class ServidorSmtp {
public:
    inline static const QString USUARIO = QStringLiteral("clinica@example.com");
    inline static const QString CONTRASENA = QStringLiteral("clave-ñ 1");

    enum class Modo { StartTls, Relevo, TlsImplicito };
    // `relevo`: a relay of the clinic's own network, with neither TLS nor login.
    explicit ServidorSmtp(bool relevo = false) : ServidorSmtp(relevo ? Modo::Relevo : Modo::StartTls) {}
    // TlsImplicito: TLS from the first byte, as on port 465.
    explicit ServidorSmtp(Modo modo) {
        QStringList extra;
        if (modo == Modo::Relevo) extra << QStringLiteral("relevo");
        if (modo == Modo::TlsImplicito) extra << QStringLiteral("implicito");
        const QString script = QDir(QStringLiteral(VET_DATOS_PRUEBA)).filePath(QStringLiteral("servidor_smtp.py"));
        proceso_.setProcessChannelMode(QProcess::SeparateChannels);
        proceso_.setStandardErrorFile(carpeta_.filePath(QStringLiteral("stderr.txt")));
        proceso_.start(QStringLiteral("/usr/bin/python3"), QStringList{script, carpeta_.path(), USUARIO, CONTRASENA} + extra);
        if (!proceso_.waitForStarted(30000)) return;
        // The first line names the port; waiting for it has no deadline that matters to the test.
        while (proceso_.state() == QProcess::Running && !proceso_.canReadLine()) proceso_.waitForReadyRead(60000);
        const QByteArray linea = proceso_.readLine().trimmed();
        if (linea.startsWith("PUERTO ")) puerto_ = linea.mid(7).toInt();
    }
    ~ServidorSmtp() {
        if (proceso_.processId() > 0) ::kill(static_cast<pid_t>(proceso_.processId()), SIGKILL);
        proceso_.waitForFinished(30000);
    }
    ServidorSmtp(const ServidorSmtp&) = delete;
    ServidorSmtp& operator=(const ServidorSmtp&) = delete;

    bool listo() const { return puerto_ > 0; }
    int puerto() const { return puerto_; }
    QString ca() const { return carpeta_.filePath(QStringLiteral("ca.pem")); }
    QString errores() const {
        QFile f(carpeta_.filePath(QStringLiteral("stderr.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    correo::ConfigCorreo cuenta() const {
        return {.host = QStringLiteral("127.0.0.1"), .puerto = puerto_, .usuario = USUARIO, .remitente = {},
                .contrasena = CONTRASENA, .usar_tls = true};
    }
    // What the server saw, one step a line (CONEXION, AUTH ..., MAIL FROM ..., RCPT TO ..., DATA n).
    QStringList eventos() const {
        QFile f(carpeta_.filePath(QStringLiteral("eventos.txt")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    nlohmann::json mensaje(int n) const {
        QFile f(carpeta_.filePath(QStringLiteral("mensaje_%1.json").arg(n)));
        if (!f.open(QIODevice::ReadOnly)) return nullptr;
        return nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
    }
    QByteArray archivo(const QString& nombre) const {
        QFile f(carpeta_.filePath(nombre));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir carpeta_;
    QProcess proceso_;
    int puerto_ = 0;
};
