#pragma once
// A private CUPS scheduler for one test: its own ServerRoot in a temporary folder, listening on a
// socket there (CUPS_SERVER names it), with cups-pdf queues. Started in the foreground and stopped
// by its pid. cups-pdf reads only the system's settings, so its PDFs land in the job user's ~/PDF,
// under names taken from the document: the fixture holds a machine-wide lock while it runs, so that
// two such tests never mistake each other's PDF, and finds its PDF as the new file there.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

#include <memory>
#include <optional>

#include <pwd.h>
#include <unistd.h>

class CupsPrivado {
public:
    CupsPrivado() = default;
    CupsPrivado(const CupsPrivado&) = delete;
    CupsPrivado& operator=(const CupsPrivado&) = delete;
    ~CupsPrivado() { detener(); }

    // Starts cupsd and waits until it answers; false with `error()` filled when it does not.
    bool iniciar() {
        if (!carpeta_.isValid()) return fallar("no temporary folder");
        cerrojo_ = std::make_unique<QLockFile>(QDir::temp().filePath(QStringLiteral("vet_cups_pdf.lock")));
        cerrojo_->setStaleLockTime(0);
        if (!cerrojo_->tryLock(10 * 60 * 1000)) return fallar("the cups-pdf lock stayed taken");
        // Filters run as the unprivileged lp user: they must be able to reach the spool below.
        QFile::setPermissions(carpeta_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        for (const char* sub : {"conf", "conf/ppd", "spool", "cache", "state", "log"})
            QDir().mkpath(ruta(sub));
        socket_ = ruta("cups.sock");
        escribir(ruta("conf/cupsd.conf"), QStringLiteral(
            "Listen %1\nLogLevel warn\nWebInterface No\nBrowsing Off\nDefaultShared No\nDefaultAuthType None\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n").arg(socket_));
        // No User line: the scheduler keeps its default. No TempDir: the default under the spool gets
        // the permissions the filters need.
        escribir(ruta("conf/cups-files.conf"), QStringLiteral(
            "ServerRoot %1\nRequestRoot %2\nCacheDir %3\nStateDir %4\n"
            "AccessLog %5/access_log\nErrorLog %5/error_log\nPageLog %5/page_log\nFileDevice No\n")
            .arg(ruta("conf"), ruta("spool"), ruta("cache"), ruta("state"), ruta("log")));

        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.start(QStringLiteral("/usr/sbin/cupsd"),
                     {"-f", "-c", ruta("conf/cupsd.conf"), "-s", ruta("conf/cups-files.conf")});
        if (!cupsd_.waitForStarted(10000)) return fallar("cupsd did not start: " + cupsd_.errorString());
        servidor_original_ = qEnvironmentVariableIsSet("CUPS_SERVER") ? std::optional(qgetenv("CUPS_SERVER")) : std::nullopt;
        qputenv("CUPS_SERVER", socket_.toLocal8Bit());
        // Bounded wait for the scheduler's socket to answer.
        QElapsedTimer reloj;
        reloj.start();
        while (reloj.elapsed() < 60000) {
            if (cupsd_.state() == QProcess::NotRunning) return fallar("cupsd ended: " + QString::fromLocal8Bit(cupsd_.readAll()) + registro());
            if (correr("/usr/bin/lpstat", {"-r"}).contains("scheduler is running")) return true;
            QThread::msleep(100);
        }
        return fallar("cupsd never answered" + registro());
    }

    // Adds the cups-pdf queue `nombre` (enabled, accepting jobs).
    bool agregar_cola_pdf(const QString& nombre) {
        QString salida;
        const int rc = correr_con_codigo("/usr/sbin/lpadmin",
                                         {"-p", nombre, "-v", "cups-pdf:/", "-E", "-m", "lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd"},
                                         salida);
        if (rc != 0) return fallar("lpadmin: " + salida + registro());
        return true;
    }

    // The PDFs in the job user's ~/PDF now, by name with their modification time.
    static QHash<QString, QDateTime> pdfs_actuales() {
        QHash<QString, QDateTime> pdfs;
        for (const QFileInfo& f : QDir(carpeta_pdf()).entryInfoList({"*.pdf"}, QDir::Files))
            pdfs.insert(f.fileName(), f.lastModified());
        return pdfs;
    }

    // Waits until a PDF that was not in `antes` is in ~/PDF and reads whole; nothing after the limit.
    std::optional<QString> esperar_pdf_nuevo(const QHash<QString, QDateTime>& antes, int limite_ms = 120000) {
        QElapsedTimer reloj;
        reloj.start();
        while (reloj.elapsed() < limite_ms) {
            const auto ahora = pdfs_actuales();
            for (auto it = ahora.begin(); it != ahora.end(); ++it) {
                if (antes.contains(it.key()) && antes.value(it.key()) == it.value()) continue;
                const QString pdf = QDir(carpeta_pdf()).filePath(it.key());
                QString info;
                if (correr_con_codigo("/usr/bin/pdfinfo", {pdf}, info) == 0) return pdf;
            }
            QThread::msleep(200);
        }
        error_ = "no PDF came out; pending: " + correr("/usr/bin/lpstat", {"-o"}) + registro();
        return std::nullopt;
    }

    static QString carpeta_pdf() {
        const passwd* pw = getpwuid(getuid());
        return QDir(pw ? QString::fromLocal8Bit(pw->pw_dir) : QDir::homePath()).filePath(QStringLiteral("PDF"));
    }

    void detener() {
        if (cupsd_.state() != QProcess::NotRunning) {
            cupsd_.terminate();
            if (!cupsd_.waitForFinished(15000)) {
                cupsd_.kill();
                cupsd_.waitForFinished(5000);
            }
        }
        if (servidor_original_) qputenv("CUPS_SERVER", *servidor_original_);
        else qunsetenv("CUPS_SERVER");
        servidor_original_.reset();
        if (cerrojo_) cerrojo_->unlock();
    }

    qint64 pid() const { return cupsd_.processId(); }
    const QString& error() const { return error_; }
    QString ruta(const QString& sub) const { return carpeta_.filePath(sub); }

    static QString correr(const QString& programa, const QStringList& argumentos) {
        QString salida;
        correr_con_codigo(programa, argumentos, salida);
        return salida;
    }
    static int correr_con_codigo(const QString& programa, const QStringList& argumentos, QString& salida) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(programa, argumentos);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            salida = programa + " did not finish";
            return -1;
        }
        salida = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private:
    bool fallar(const QString& motivo) {
        error_ = motivo;
        return false;
    }
    QString registro() const {
        QFile f(ruta("log/error_log"));
        return f.open(QIODevice::ReadOnly) ? "\n" + QString::fromLocal8Bit(f.readAll().right(4000)) : QString();
    }
    static void escribir(const QString& archivo, const QString& texto) {
        QFile f(archivo);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(texto.toUtf8());
    }

    QTemporaryDir carpeta_;
    std::unique_ptr<QLockFile> cerrojo_;
    QString socket_;
    QProcess cupsd_;
    QString error_;
    std::optional<QByteArray> servidor_original_;
};
