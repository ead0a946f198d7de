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
    // Keys must be lower case, since familia_local lowers the name before looking it up.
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

// The files tickets and reports are drawn with: the metric twins, so that texts take the widths the
// layouts were made for (DejaVu is wider and made the columns run into each other).
const QHash<QString, QString>& archivos() {
    // Keys are bare lower-case file names and values are relative to the folders in carpetas(). A
    // name without an entry resolves to nothing, even if that font is installed.
    static const QHash<QString, QString> tabla{
        {"arial.ttf", "liberation2/LiberationSans-Regular.ttf"},
        {"arialbd.ttf", "liberation2/LiberationSans-Bold.ttf"},
        {"times.ttf", "liberation2/LiberationSerif-Regular.ttf"},
        {"timesbd.ttf", "liberation2/LiberationSerif-Bold.ttf"},
        {"cour.ttf", "liberation2/LiberationMono-Regular.ttf"},
        {"courbd.ttf", "liberation2/LiberationMono-Bold.ttf"},
        {"consola.ttf", "liberation2/LiberationMono-Regular.ttf"},
        {"consolab.ttf", "liberation2/LiberationMono-Bold.ttf"},
        {"segoeui.ttf", "liberation2/LiberationSans-Regular.ttf"},
        {"segoeuib.ttf", "liberation2/LiberationSans-Bold.ttf"},
        {"verdana.ttf", "liberation2/LiberationSans-Regular.ttf"},
        {"verdanab.ttf", "liberation2/LiberationSans-Bold.ttf"},
        {"tahoma.ttf", "liberation2/LiberationSans-Regular.ttf"},
        {"tahomabd.ttf", "liberation2/LiberationSans-Bold.ttf"},
        {"calibri.ttf", "liberation2/LiberationSans-Regular.ttf"},
        {"calibrib.ttf", "liberation2/LiberationSans-Bold.ttf"},
        {"seguiemj.ttf", "noto/NotoColorEmoji.ttf"},
    };
    return tabla;
}

// Changed by usar_archivo and read by ruta_de_fuente without a lock, so both belong on one thread.
QHash<QString, QString>& archivos_de_pruebas() {
    static QHash<QString, QString> tabla;
    return tabla;
}

const QStringList& carpetas() {
    // Searched in this order; the first folder holding the file wins.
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
    // Trimming and lowering serve only the lookup: " Arial " finds "Liberation Sans", while an
    // unknown family comes back exactly as it was given.
    const QString clave = familia.trimmed().toLower();
    if (clave == QStringLiteral("segoe ui emoji")) return familia_emoji();
    return familias().value(clave, familia);
#endif
}

QStringList familias_con_emoji(const QString& familia) {
    // Outside Windows, "Arial" gives {"Liberation Sans", "Noto Color Emoji"}.
    return {familia_local(familia), familia_emoji()};
}

std::optional<QString> ruta_de_fuente(const QString& archivo) {
    // Any folder is dropped, so "fonts/ARIAL.TTF" is looked up as "arial.ttf"; a path ending in a
    // slash leaves no name and gives nothing.
    const QString nombre = QFileInfo(archivo).fileName().toLower();
    if (nombre.isEmpty()) return std::nullopt;
#ifdef Q_OS_WIN
    // The fixed folder is used only when WINDIR is not set.
    QString windows = qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows"));
    const QString ruta = QDir(windows).filePath(QStringLiteral("Fonts/") + nombre);
    if (QFileInfo::exists(ruta)) return QDir::toNativeSeparators(ruta);
    return std::nullopt;
#else
    if (const auto prueba = archivos_de_pruebas().constFind(nombre); prueba != archivos_de_pruebas().constEnd())
        return QFileInfo::exists(*prueba) ? std::optional<QString>(*prueba) : std::nullopt;
    const auto it = archivos().constFind(nombre);
    if (it == archivos().constEnd()) return std::nullopt;
    for (const QString& base : carpetas()) {
        // For arial.ttf the first candidate is
        // /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf.
        const QString ruta = QDir(base).filePath(*it);
        if (QFileInfo::exists(ruta)) return ruta;
    }
    return std::nullopt;
#endif
}

namespace pruebas {
void usar_archivo(const QString& archivo, const QString& ruta) {
#ifndef Q_OS_WIN
    // The key is lowered but keeps any folder, so `archivo` must be a bare file name to match the
    // lookup.
    if (ruta.isEmpty()) archivos_de_pruebas().remove(archivo.toLower());
    else archivos_de_pruebas().insert(archivo.toLower(), ruta);
#else
    // On Windows the override has no effect; files still come from the Fonts folder.
    Q_UNUSED(archivo);
    Q_UNUSED(ruta);
#endif
}
}  // namespace pruebas

}  // namespace fuentes
