#include "plataforma/fuentes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtGlobal>

namespace fuentes {

namespace {

#ifndef Q_OS_WIN
// Metric twins where they exist; DejaVu for the families Liberation does not cover.
const QHash<QString, QString>& familias() {
    static const QHash<QString, QString> tabla{
        {"arial", "Liberation Sans"},          {"helvetica", "Liberation Sans"},
        {"times new roman", "Liberation Serif"}, {"courier new", "Liberation Mono"},
        {"segoe ui", "DejaVu Sans"},           {"calibri", "DejaVu Sans"},
        {"verdana", "DejaVu Sans"},            {"tahoma", "DejaVu Sans"},
        {"trebuchet ms", "DejaVu Sans"},       {"century gothic", "DejaVu Sans"},
        {"corbel", "DejaVu Sans"},             {"georgia", "DejaVu Serif"},
        {"consolas", "DejaVu Sans Mono"},
    };
    return tabla;
}

const QHash<QString, QString>& archivos() {
    static const QHash<QString, QString> tabla{
        {"arial.ttf", "liberation2/LiberationSans-Regular.ttf"},
        {"arialbd.ttf", "liberation2/LiberationSans-Bold.ttf"},
        {"times.ttf", "liberation2/LiberationSerif-Regular.ttf"},
        {"timesbd.ttf", "liberation2/LiberationSerif-Bold.ttf"},
        {"cour.ttf", "liberation2/LiberationMono-Regular.ttf"},
        {"courbd.ttf", "liberation2/LiberationMono-Bold.ttf"},
        {"consola.ttf", "dejavu/DejaVuSansMono.ttf"},
        {"consolab.ttf", "dejavu/DejaVuSansMono-Bold.ttf"},
        {"segoeui.ttf", "dejavu/DejaVuSans.ttf"},
        {"segoeuib.ttf", "dejavu/DejaVuSans-Bold.ttf"},
        {"verdana.ttf", "dejavu/DejaVuSans.ttf"},
        {"verdanab.ttf", "dejavu/DejaVuSans-Bold.ttf"},
        {"tahoma.ttf", "dejavu/DejaVuSans.ttf"},
        {"tahomabd.ttf", "dejavu/DejaVuSans-Bold.ttf"},
        {"calibri.ttf", "dejavu/DejaVuSans.ttf"},
        {"calibrib.ttf", "dejavu/DejaVuSans-Bold.ttf"},
        {"seguiemj.ttf", "noto/NotoColorEmoji.ttf"},
    };
    return tabla;
}

const QStringList& carpetas() {
    static const QStringList lista{"/usr/share/fonts/truetype", "/usr/local/share/fonts/truetype"};
    return lista;
}
#endif

}  // namespace

QString familia_emoji() {
#ifdef Q_OS_WIN
    return QStringLiteral("Segoe UI Emoji");
#else
    return QStringLiteral("Noto Color Emoji");
#endif
}

QString familia_local(const QString& familia) {
#ifdef Q_OS_WIN
    return familia;
#else
    const QString clave = familia.trimmed().toLower();
    if (clave == QStringLiteral("segoe ui emoji")) return familia_emoji();
    return familias().value(clave, familia);
#endif
}

QStringList familias_con_emoji(const QString& familia) {
    return {familia_local(familia), familia_emoji()};
}

std::optional<QString> ruta_de_fuente(const QString& archivo) {
    const QString nombre = QFileInfo(archivo).fileName().toLower();
    if (nombre.isEmpty()) return std::nullopt;
#ifdef Q_OS_WIN
    QString windows = qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows"));
    const QString ruta = QDir(windows).filePath(QStringLiteral("Fonts/") + nombre);
    if (QFileInfo::exists(ruta)) return QDir::toNativeSeparators(ruta);
    return std::nullopt;
#else
    const auto it = archivos().constFind(nombre);
    if (it == archivos().constEnd()) return std::nullopt;
    for (const QString& base : carpetas()) {
        const QString ruta = QDir(base).filePath(*it);
        if (QFileInfo::exists(ruta)) return ruta;
    }
    return std::nullopt;
#endif
}

}  // namespace fuentes
