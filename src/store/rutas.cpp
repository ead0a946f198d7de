/*
 * Builds every path from one cached folder, worked out on the first request and guarded by a
 * mutex. The named paths keep no copy of their own: each call asks BASE_DIR again, so fijar_base
 * or soltar_base takes effect on the next call.
 */
#include "store/rutas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <optional>

namespace rutas {
namespace {

std::mutex candado;
std::optional<QString> base;

QString carpeta_del_ejecutable() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // Before the application object exists (static set-up, tools): ask the system for the executable.
    const QFileInfo propio(QStringLiteral("/proc/self/exe"));
    if (propio.exists()) return QFileInfo(propio.canonicalFilePath()).absolutePath();
    return QDir::currentPath();
}

// The lock is taken inside BASE_DIR and std::mutex is not recursive, so calling this while holding
// candado would deadlock.
QString junto_a_base(const char* nombre) { return QDir(BASE_DIR()).filePath(QString::fromLatin1(nombre)); }

}  // namespace

QString BASE_DIR() {
    std::lock_guard<std::mutex> g(candado);
    if (!base) base = QDir::cleanPath(QDir(carpeta_del_ejecutable()).absolutePath());
    return *base;
}

QString DB_PATH() { return junto_a_base("veterinaria.db"); }
QString TICKETS_DIR() { return junto_a_base("tickets"); }
QString REPORTES_DIR() { return junto_a_base("reportes"); }
QString RESPALDOS_DIR() { return junto_a_base("respaldos"); }
QString FACTURAS_DIR() { return junto_a_base("facturas"); }

void fijar_base(const QString& carpeta) {
    std::lock_guard<std::mutex> g(candado);
    base = QDir::cleanPath(QDir(carpeta).absolutePath());
}

void soltar_base() {
    std::lock_guard<std::mutex> g(candado);
    base.reset();
}

}  // namespace rutas
