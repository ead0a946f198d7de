#include "documents/impresora.h"

#include "plataforma/impresion.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryFile>
#include <QtGlobal>

#include <atomic>

namespace impresora {

const QStringList IMPRESORAS_VIRTUALES{
    QStringLiteral("adobe pdf"),        QStringLiteral("microsoft print to pdf"),
    QStringLiteral("microsoft xps document writer"), QStringLiteral("onenote"),
    QStringLiteral("fax"),              QStringLiteral("pdfcreator"),
    QStringLiteral("cutepdf"),          QStringLiteral("foxit reader pdf"),
    QStringLiteral("print to pdf"),     QStringLiteral("guardar como pdf"),
};

namespace {

constexpr std::chrono::milliseconds LIMITE_LISTAR{10000};
constexpr std::chrono::milliseconds LIMITE_IMPRIMIR{30000};
std::atomic<qint64> limite_listar_ms{LIMITE_LISTAR.count()};
std::atomic<qint64> limite_imprimir_ms{LIMITE_IMPRIMIR.count()};

// The listing runs on worker threads while a window reads the reason.
QMutex& cerrojo_motivo() {
    static QMutex m;
    return m;
}
QString& motivo() {
    static QString texto;
    return texto;
}
void fijar_motivo(const QString& texto) {
    QMutexLocker bloqueo(&cerrojo_motivo());
    motivo() = texto;
}

#ifndef Q_OS_WIN
enum class Desenlace { Terminado, NoExiste, TiempoAgotado, OtroError };

struct Corrida {
    Desenlace desenlace = Desenlace::OtroError;
    int codigo = -1;
    QString salida;
    QString error;
    QString falla;  // what went wrong when it did not run to its end
};

// Runs `programa` with its arguments as a list (no shell ever sees them), killed at the time limit.
Corrida correr(const QString& programa, const QStringList& argumentos, qint64 limite_ms) {
    Corrida c;
    QProcess proceso;
    proceso.start(programa, argumentos, QIODevice::ReadOnly);
    if (!proceso.waitForStarted(static_cast<int>(limite_ms))) {
        if (proceso.error() == QProcess::FailedToStart) {
            c.desenlace = Desenlace::NoExiste;
            c.falla = QStringLiteral("no se encontró el comando «%1»").arg(programa);
        } else {
            c.falla = proceso.errorString();
        }
        proceso.kill();
        proceso.waitForFinished(1000);
        return c;
    }
    if (!proceso.waitForFinished(static_cast<int>(limite_ms))) {
        if (proceso.error() == QProcess::Timedout) {
            c.desenlace = Desenlace::TiempoAgotado;
            c.falla = QStringLiteral("«%1» no contestó a tiempo").arg(programa);
        } else {
            c.falla = proceso.errorString();
        }
        proceso.kill();
        proceso.waitForFinished(2000);
        return c;
    }
    c.salida = QString::fromLocal8Bit(proceso.readAllStandardOutput());
    c.error = QString::fromLocal8Bit(proceso.readAllStandardError());
    if (proceso.exitStatus() == QProcess::CrashExit) {
        c.falla = QStringLiteral("«%1» terminó de forma anormal").arg(programa);
        return c;
    }
    c.desenlace = Desenlace::Terminado;
    c.codigo = proceso.exitCode();
    return c;
}
#endif

}  // namespace

QString motivo_de_no_detectar() {
    QMutexLocker bloqueo(&cerrojo_motivo());
    return motivo();
}

QStringList detectar_impresoras_sistema() {
    fijar_motivo({});
#ifdef Q_OS_WIN
    const plataforma::ListadoImpresoras listado = plataforma::listar_impresoras_windows();
    QStringList nombres;
    for (const std::string& n : listado.nombres) nombres << QString::fromStdString(n);
    if (!listado.exito) fijar_motivo(QString::fromStdString(listado.error));
    return listado.exito ? nombres : QStringList{};
#else
    const Corrida c = correr(QStringLiteral("lpstat"), {QStringLiteral("-p")}, limite_listar_ms.load());
    if (c.desenlace != Desenlace::Terminado) {
        fijar_motivo(QStringLiteral("No se pudo consultar el sistema de impresión (%1).").arg(c.falla));
        return {};
    }
    // The exit status is not looked at: lpstat fails when there are no printers at all.
    QStringList nombres;
    for (const QString& linea : c.salida.split(QLatin1Char('\n'))) {
        const QStringList palabras = linea.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (palabras.size() >= 2 && palabras.first() == QStringLiteral("printer")) nombres << palabras.at(1);
    }
    return nombres;
#endif
}

ResultadoImpresion imprimir_imagen(const QImage& imagen, const QString& nombre_impresora) {
    if (imagen.isNull()) return {false, QStringLiteral("Error al imprimir: la imagen está vacía.")};
#ifdef Q_OS_WIN
    const QImage rgb = imagen.convertToFormat(QImage::Format_RGB888);
    const plataforma::ResultadoImpresionPlataforma r = plataforma::imprimir_rgb_windows(
        nombre_impresora.toStdString(), rgb.constBits(), rgb.width(), rgb.height(),
        static_cast<int>(rgb.bytesPerLine()), "Ticket");
    return {r.exito, QString::fromStdString(r.mensaje)};
#else
    // Removed when it goes out of scope, whatever happened to the print.
    QTemporaryFile archivo(QDir(QDir::tempPath()).filePath(QStringLiteral("vet_impresion_XXXXXX.png")));
    if (!archivo.open())
        return {false, QStringLiteral("Error al imprimir: no se pudo crear el archivo temporal (%1).").arg(archivo.errorString())};
    if (!imagen.save(&archivo, "PNG") || !archivo.flush())
        return {false, QStringLiteral("Error al imprimir: no se pudo escribir el archivo temporal.")};
    archivo.close();

    QStringList argumentos;
    if (!nombre_impresora.isEmpty()) argumentos << QStringLiteral("-d") << nombre_impresora;
    argumentos << archivo.fileName();
    const Corrida c = correr(QStringLiteral("lp"), argumentos, limite_imprimir_ms.load());
    switch (c.desenlace) {
    case Desenlace::Terminado:
        if (c.codigo == 0) return {true, QStringLiteral("Ticket enviado a la impresora.")};
        if (!c.error.trimmed().isEmpty()) return {false, c.error.trimmed()};
        if (!c.salida.trimmed().isEmpty()) return {false, c.salida.trimmed()};
        return {false, QStringLiteral("No se pudo enviar a la impresora seleccionada.")};
    case Desenlace::NoExiste:
        return {false, QStringLiteral("Este sistema no tiene un comando de impresión de imágenes disponible.")};
    case Desenlace::TiempoAgotado:
        return {false, QStringLiteral("La impresora tardó demasiado en responder.")};
    case Desenlace::OtroError:
        break;
    }
    return {false, QStringLiteral("Error al imprimir: ") + c.falla};
#endif
}

bool es_virtual(const QString& nombre) {
    const QString clave = nombre.trimmed().toLower();
    for (const QString& marca : IMPRESORAS_VIRTUALES)
        if (clave.contains(marca)) return true;
    return false;
}

namespace pruebas {
void fijar_limites(std::chrono::milliseconds listar, std::chrono::milliseconds imprimir) {
    limite_listar_ms = (listar.count() > 0 ? listar : LIMITE_LISTAR).count();
    limite_imprimir_ms = (imprimir.count() > 0 ? imprimir : LIMITE_IMPRIMIR).count();
}
}  // namespace pruebas

}  // namespace impresora
