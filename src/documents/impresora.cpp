/*
 * Lists the system's printers and prints a picture or a report, through platform calls on Windows
 * and through the commands lpstat and lp elsewhere. On the lp side a print goes from the image to
 * a temporary PNG or PDF, whose path is handed to lp, and the command's outcome becomes a result
 * with a message. Both commands share one process runner, with separate time limits held in
 * atomics. The reason of the last failed listing is shared state behind a mutex, so read it after
 * a listing and before another one starts.
 */
#include "documents/impresora.h"

#include "documents/paginado.h"
#include "documents/pdf_imagen.h"
#include "plataforma/impresion.h"
#include "store/errores.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryFile>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <vector>
#include <optional>

namespace impresora {

// Entries must be in lower case: es_virtual lowers the printer's name but not the mark, so a
// capital letter here would never match.
const QStringList IMPRESORAS_VIRTUALES{
    QStringLiteral("adobe pdf"),        QStringLiteral("microsoft print to pdf"),
    QStringLiteral("microsoft xps document writer"), QStringLiteral("onenote"),
    QStringLiteral("fax"),              QStringLiteral("pdfcreator"),
    QStringLiteral("cutepdf"),          QStringLiteral("foxit reader pdf"),
    QStringLiteral("print to pdf"),     QStringLiteral("guardar como pdf"),
};

#ifdef Q_OS_WIN
const QString SIN_IMPRESORAS = QStringLiteral("Windows no reportó ninguna impresora instalada.");
#else
const QString SIN_IMPRESORAS = QStringLiteral("El sistema de impresión no reportó ninguna impresora instalada.");
#endif

namespace {

constexpr std::chrono::milliseconds LIMITE_LISTAR{10000};
constexpr std::chrono::milliseconds LIMITE_IMPRIMIR{30000};
// Atomic because a test may set a limit while a worker thread reads it. A run already under way
// keeps the value it was given.
std::atomic<qint64> limite_listar_ms{LIMITE_LISTAR.count()};
std::atomic<qint64> limite_imprimir_ms{LIMITE_IMPRIMIR.count()};

// The listing runs on worker threads while a window reads the reason.
QMutex& cerrojo_motivo() {
    static QMutex m;
    return m;
}
// Use the reference only while cerrojo_motivo is held; nothing else protects the text.
QString& motivo() {
    static QString texto;
    return texto;
}
void fijar_motivo(const QString& texto) {
    QMutexLocker bloqueo(&cerrojo_motivo());
    motivo() = texto;
}

#ifndef Q_OS_WIN
// Terminado means the program exited by itself, with any exit code; a crash counts as OtroError.
enum class Desenlace { Terminado, NoExiste, TiempoAgotado, OtroError };

// The defaults describe a failed run, so each early return in correr fills in only what it has
// learnt.
struct Corrida {
    Desenlace desenlace = Desenlace::OtroError;
    // Stays at -1 unless desenlace is Terminado.
    int codigo = -1;
    QString salida;
    QString error;
    QString falla;  // what went wrong when it did not run to its end
};

// Runs `programa` with its arguments as a list (no shell ever sees them), killed at the time limit.
// `en_c`: in the C locale, for output that is parsed (lpstat speaks the user's language otherwise).
Corrida correr(const QString& programa, const QStringList& argumentos, qint64 limite_ms, bool en_c = false) {
    Corrida c;
    QProcess proceso;
    if (en_c) {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        entorno.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        entorno.remove(QStringLiteral("LANGUAGE"));
        proceso.setProcessEnvironment(entorno);
    }
    proceso.start(programa, argumentos, QIODevice::ReadOnly);
    // The limit covers the start here and is then given anew to the wait for the end, so a slow
    // start takes nothing from the run's own time.
    if (!proceso.waitForStarted(static_cast<int>(limite_ms))) {
        if (proceso.error() == QProcess::FailedToStart) {
            c.desenlace = Desenlace::NoExiste;
            c.falla = QStringLiteral("no se encontró el comando «%1»").arg(programa);
        } else {
            c.falla = proceso.errorString();
        }
        proceso.kill();
        // kill returns at once; this short wait lets the process end before proceso is destroyed.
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
    // Read before the crash test, so the result of a crashed run still carries what it printed.
    c.salida = QString::fromLocal8Bit(proceso.readAllStandardOutput());
    c.error = QString::fromLocal8Bit(proceso.readAllStandardError());
    if (proceso.exitStatus() == QProcess::CrashExit) {
        // desenlace keeps its OtroError default and codigo its -1, so callers treat a crash as a
        // failed run.
        c.falla = QStringLiteral("«%1» terminó de forma anormal").arg(programa);
        return c;
    }
    c.desenlace = Desenlace::Terminado;
    c.codigo = proceso.exitCode();
    return c;
}

// What lpstat's complaint (in the C locale) says of the print server, as the user reads it; nothing
// when it only says there are no printers.
std::optional<QString> falla_del_servidor(const QString& error) {
    const QString texto = error.trimmed();
    // A failure with no text at all is also taken as "no printers", so the user sees an empty list
    // without a reason.
    if (texto.isEmpty() || texto.contains(QStringLiteral("No destinations added"), Qt::CaseInsensitive)) return std::nullopt;
    if (texto.contains(QStringLiteral("Scheduler is not running"), Qt::CaseInsensitive) ||
        texto.contains(QStringLiteral("Unable to connect"), Qt::CaseInsensitive))
        return QStringLiteral("No se pudo consultar el servidor de impresión: el servicio de impresión (CUPS) no está en "
                              "marcha. Enciéndelo y vuelve a intentar.");
    return QStringLiteral("No se pudo consultar el servidor de impresión (%1).").arg(texto);
}
#endif

}  // namespace

// The copy is made while the lock is still held, so a listing on another thread cannot change the
// text the caller receives.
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
    // Names gathered before a failure are dropped, so a list and a reason do not come back from
    // the same call.
    return listado.exito ? nombres : QStringList{};
#else
    const Corrida c = correr(QStringLiteral("lpstat"), {QStringLiteral("-p")}, limite_listar_ms.load(), true);
    if (c.desenlace != Desenlace::Terminado) {
        fijar_motivo(QStringLiteral("No se pudo consultar el sistema de impresión (%1).").arg(c.falla));
        return {};
    }
    QStringList nombres;
    for (const QString& linea : c.salida.split(QLatin1Char('\n'))) {
        const QStringList palabras = linea.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // In the C locale a line such as "printer Caja is idle." gives "Caja". Lines that begin
        // with another word are passed over, and so is a line holding "printer" alone.
        if (palabras.size() >= 2 && palabras.first() == QStringLiteral("printer")) nombres << palabras.at(1);
    }
    // lpstat also fails when there are no printers at all ("No destinations added."): that is an
    // empty list, not a failure. A scheduler that cannot be reached is a failure the user must hear of.
    if (nombres.isEmpty() && c.codigo != 0) {
        if (const auto falla = falla_del_servidor(c.error)) fijar_motivo(*falla);
    }
    // Names that were found are returned even when lpstat's exit code was not zero, and no reason
    // is set then.
    return nombres;
#endif
}

std::optional<QString> predeterminada_del_sistema() {
#ifdef Q_OS_WIN
    const std::string nombre = plataforma::impresora_predeterminada_windows();
    if (nombre.empty()) return std::nullopt;
    return QString::fromStdString(nombre);
#else
    // A failure here leaves the stored reason alone, since that belongs to the listing.
    const Corrida c = correr(QStringLiteral("lpstat"), {QStringLiteral("-d")}, limite_listar_ms.load(), true);
    if (c.desenlace != Desenlace::Terminado) return std::nullopt;
    static const QString prefijo = QStringLiteral("system default destination:");
    for (const QString& linea : c.salida.split(QLatin1Char('\n'))) {
        if (!linea.startsWith(prefijo)) continue;
        // "system default destination: Caja" gives "Caja". The answer "no system default
        // destination" does not start with the prefix, so it ends in nothing.
        const QString nombre = linea.mid(prefijo.size()).trimmed();
        if (!nombre.isEmpty()) return nombre;
    }
    return std::nullopt;
#endif
}

std::optional<PaginaMm> pagina_del_ticket(const QImage& ticket) {
    if (ticket.isNull()) return std::nullopt;
    double rollo = 0;
    if (ticket.width() == 384) rollo = 58;
    else if (ticket.width() == 576) rollo = 80;
    else return std::nullopt;
    // A ticket of 384 by 1152 pixels gives 58 * 1152 / 384 = 174 mm of paper. rollo is a double,
    // so the division keeps its fraction.
    return PaginaMm{rollo, rollo * ticket.height() / ticket.width()};
}

namespace {

#ifndef Q_OS_WIN
// Hands one file to lp (the name as one argument, never through a shell) and reads its answer.
ResultadoImpresion mandar_a_lp(const QString& ruta, const QString& nombre_impresora, const QStringList& opciones) {
    QStringList argumentos;
    // Without a name the -d option is left out altogether, and lp chooses the system's default
    // printer.
    if (!nombre_impresora.isEmpty()) argumentos << QStringLiteral("-d") << nombre_impresora;
    argumentos << opciones << ruta;
    const Corrida c = correr(QStringLiteral("lp"), argumentos, limite_imprimir_ms.load());
    switch (c.desenlace) {
    case Desenlace::Terminado:
        // Exit code 0 means that lp handed the job to the queue, not that paper has come out.
        if (c.codigo == 0) return {true, QStringLiteral("Ticket enviado a la impresora.")};
        // lp's own words are preferred, the error channel before the normal output; the fixed
        // sentence serves only when both are blank.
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
    // Reached only through OtroError, where falla holds either the crash sentence or QProcess's
    // own error text.
    return {false, QStringLiteral("Error al imprimir: ") + c.falla};
}

// Writes `datos` into a temporary file ending in `extension` and prints it; the file is removed
// when this returns, whatever happened to the print.
ResultadoImpresion imprimir_archivo(const std::function<bool(QIODevice&)>& escribir, const QString& extension,
                                    const QString& nombre_impresora, const QStringList& opciones) {
    // The XXXXXX is replaced by random characters, so prints running at the same time get separate
    // files.
    QTemporaryFile archivo(QDir(QDir::tempPath()).filePath(QStringLiteral("vet_impresion_XXXXXX") + extension));
    if (!archivo.open())
        return {false, QStringLiteral("Error al imprimir: no se pudo crear el archivo temporal (%1).").arg(archivo.errorString())};
    // The flush brings out a write error that buffering would hide, such as a full disk, before lp
    // is given a cut file.
    if (!escribir(archivo) || !archivo.flush())
        return {false, QStringLiteral("Error al imprimir: no se pudo escribir el archivo temporal.")};
    // Closing leaves the file on disk under its name; it is deleted when archivo is destroyed,
    // after lp has returned. That order matters, because lp opens the file by its path.
    archivo.close();
    return mandar_a_lp(archivo.fileName(), nombre_impresora, opciones);
}

// QString::number writes a point as the decimal mark whatever the user's locale, so 58 gives
// "58.0" and the comma that would break the media option cannot appear.
QString mm(double v) { return QString::number(v, 'f', 1); }
#endif

}  // namespace

ResultadoImpresion imprimir_imagen(const QImage& imagen, const QString& nombre_impresora,
                                   const std::optional<PaginaMm>& pagina) {
    if (imagen.isNull()) return {false, QStringLiteral("Error al imprimir: la imagen está vacía.")};
#ifdef Q_OS_WIN
    Q_UNUSED(pagina);  // the driver's own page: the picture is drawn from its top-left corner
    // rgb must outlive the platform call, which receives a bare pointer to its pixels. QImage pads
    // rows to four bytes, so a width of 385 takes 1156 bytes and not 1155; that is why
    // bytesPerLine goes along with the width.
    const QImage rgb = imagen.convertToFormat(QImage::Format_RGB888);
    const plataforma::ResultadoImpresionPlataforma r = plataforma::imprimir_rgb_windows(
        nombre_impresora.toStdString(), rgb.constBits(), rgb.width(), rgb.height(),
        static_cast<int>(rgb.bytesPerLine()), "Ticket");
    return {r.exito, QString::fromStdString(r.mensaje)};
#else
    // A roll is asked for a page as long as the ticket, the picture filling it: centred on the queue's
    // default sheet it would leave a hand's width of blank paper above and below.
    QStringList opciones;
    // A page of 58 by 174 mm gives "media=Custom.58.0x174.0mm". Without a page no option is sent
    // and the queue's own settings apply.
    if (pagina)
        opciones << QStringLiteral("-o") << QStringLiteral("media=Custom.%1x%2mm").arg(mm(pagina->ancho), mm(pagina->alto))
                 << QStringLiteral("-o") << QStringLiteral("fit-to-page");
    return imprimir_archivo([&](QIODevice& d) { return imagen.save(&d, "PNG"); }, QStringLiteral(".png"),
                            nombre_impresora, opciones);
#endif
}

ResultadoImpresion imprimir_reporte(const QImage& reporte, const QString& nombre_impresora) {
    if (reporte.isNull()) return {false, QStringLiteral("Error al imprimir: la imagen está vacía.")};
    // The paging calls throw when the report needs too many sheets; the handlers below turn that
    // into a result.
    try {
#ifdef Q_OS_WIN
        const paginado::Hoja hoja = paginado::hoja_para(reporte.width());
        const QList<QImage> paginas = paginado::paginas(reporte);
        // These images must stay alive and unchanged until the platform call returns, because rgb
        // is filled with pointers into their pixels.
        QList<QImage> hojas;
        for (qsizetype i = 0; i < paginas.size(); ++i)
            hojas << paginado::hoja_impresa(paginas[i], static_cast<int>(i) + 1, static_cast<int>(paginas.size()), hoja)
                         .convertToFormat(QImage::Format_RGB888);
        std::vector<plataforma::PaginaRgb> rgb;
        for (const QImage& h : hojas)
            rgb.push_back({h.constBits(), h.width(), h.height(), static_cast<int>(h.bytesPerLine())});
        const plataforma::ResultadoImpresionPlataforma r =
            plataforma::imprimir_paginas_rgb_windows(nombre_impresora.toStdString(), rgb, "Reporte");
        return {r.exito, QString::fromStdString(r.mensaje)};
#else
        const QByteArray pdf = pdf_imagen::varias_paginas(paginado::paginas_pdf(reporte), QStringLiteral("Veterinaria"));
        // A short write counts as a failure, so a cut PDF never reaches lp.
        return imprimir_archivo([&](QIODevice& d) { return d.write(pdf) == pdf.size(); }, QStringLiteral(".pdf"),
                                nombre_impresora, {});
#endif
    } catch (const ErrorValidacion& e) {
        // This sentence is already written for the user, so it goes out without the prefix that
        // other failures get.
        return {false, e.mensaje()};
    } catch (const std::exception& e) {
        return {false, QStringLiteral("Error al imprimir: ") + QString::fromUtf8(e.what())};
    }
}

// One mark anywhere in the name is enough: "Oficina Fax 2" counts as virtual through "fax". An
// empty name does not.
bool es_virtual(const QString& nombre) {
    const QString clave = nombre.trimmed().toLower();
    for (const QString& marca : IMPRESORAS_VIRTUALES)
        if (clave.contains(marca)) return true;
    return false;
}

namespace pruebas {
void fijar_limites(std::chrono::milliseconds listar, std::chrono::milliseconds imprimir) {
    // A negative time puts the default back just as zero does.
    limite_listar_ms = (listar.count() > 0 ? listar : LIMITE_LISTAR).count();
    limite_imprimir_ms = (imprimir.count() > 0 ? imprimir : LIMITE_IMPRIMIR).count();
}
}  // namespace pruebas

}  // namespace impresora
