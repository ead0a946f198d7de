/*
 * Starts the script as a separate process, hands it the input through its standard input and
 * collects its exit code and both outputs. A process that cannot start, runs past its limit or
 * crashes leaves codigo at -1.
 */
#pragma once
// Python's Fernet as the phone: runs tests/datos/telefono.py with Debian's own interpreter.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

struct RespuestaPython {
    int codigo = -1;
    QByteArray salida{};
    QByteArray errores{};
    // Throws if the output is not JSON, so check codigo first.
    nlohmann::json json() const { return nlohmann::json::parse(salida.toStdString()); }
};

inline QString ruta_telefono_py() { return QStringLiteral(VET_DATOS_PRUEBA "/telefono.py"); }

inline RespuestaPython telefono_py(const QStringList& argumentos, const QByteArray& entrada) {
    QProcess p;
    auto entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    p.setProcessEnvironment(entorno);
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{ruta_telefono_py()} + argumentos);
    RespuestaPython r;
    if (!p.waitForStarted(30000)) return r;
    p.write(entrada);
    // Marks the end of the input; without it, a script that reads to the end would wait until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.salida = p.readAllStandardOutput();
    r.errores = p.readAllStandardError();
    return r;
}

inline QByteArray texto_json(const nlohmann::json& v) { return QByteArray::fromStdString(v.dump()); }
