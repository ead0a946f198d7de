/*
 * Stores, finds, scales and frames the business logo, and lays out a read-only text window. On the
 * write side cambiar_logo asks for a file, has guardar_logo copy it into the folder as logo plus
 * extension, and records the returned bare name under logo_path. On the read side etiqueta_de_logo
 * calls logo_del_negocio, which calls ruta_del_logo, and a missing or unreadable image comes back
 * as nothing. Both sides need the same folder, since the setting does not hold it.
 */
#include "qt_ui/kit/sistema_qt.h"

#include "store/rutas.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"
#include "store/errores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

namespace sistema_qt {

namespace {

// No folder given means the program's base folder; an empty string counts as given and is not
// replaced.
QString carpeta_de(const std::optional<QString>& carpeta) { return carpeta.value_or(rutas::BASE_DIR()); }

const QString FILTRO = QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.gif *.bmp *.webp);;Todos los archivos (*.*)");

}  // namespace

QString guardar_logo(const QString& ruta_origen, const std::optional<QString>& carpeta) {
    const QFileInfo origen(ruta_origen);
    // Dot added and case lowered to match EXTENSIONES_LOGO: foto.PNG gives .png.
    const QString extension = origen.suffix().isEmpty() ? QString() : QLatin1Char('.') + origen.suffix().toLower();
    // Only a readable image with an accepted extension: anything else would show as no logo later, and
    // ".ico" would overwrite the program icon.
    if (!EXTENSIONES_LOGO.contains(extension) || QImageReader(ruta_origen).read().isNull())
        throw ErrorValidacion(QStringLiteral(
            "Ese archivo no se puede usar como logo: tiene que ser una imagen PNG, JPG, JPEG, GIF, BMP o WEBP "
            "que se pueda abrir."));
    const QDir dir(carpeta_de(carpeta));
    const QString nombre = QStringLiteral("logo") + extension;
    const QString destino = dir.filePath(nombre);
    const QFileInfo info_destino(destino);
    // The stored logo picked again is already in place, so nothing is copied; canonical paths see
    // through links and relative spellings.
    if (!(info_destino.exists() && info_destino.canonicalFilePath() == origen.canonicalFilePath())) {
        // Copy beside the target first, so a failed copy leaves the earlier logo whole.
        const QString temporal = dir.filePath(QStringLiteral(".logo_nuevo") + extension);
        // QFile::copy does not overwrite, so a temporary left from an earlier run would make the
        // copy fail.
        QFile::remove(temporal);
        QFile fuente(ruta_origen);
        if (!fuente.copy(temporal))
            throw std::runtime_error(QStringLiteral("%1: %2").arg(ruta_origen, fuente.errorString()).toStdString());
        if (QFile::exists(destino) && !QFile::remove(destino)) {
            QFile::remove(temporal);
            throw std::runtime_error(QStringLiteral("No se pudo reemplazar %1").arg(destino).toStdString());
        }
        if (!QFile::rename(temporal, destino)) {
            QFile::remove(temporal);
            throw std::runtime_error(QStringLiteral("No se pudo escribir %1").arg(destino).toStdString());
        }
    }
    // Leaves one logo file: after logo.png is stored, an old logo.jpg goes, as ruta_del_logo could
    // otherwise fall back on it.
    for (const QString& otra : EXTENSIONES_LOGO)
        if (otra != extension) QFile::remove(dir.filePath(QStringLiteral("logo") + otra));
    return nombre;
}

std::optional<QString> ruta_del_logo(Database& db, const std::optional<QString>& carpeta) {
    const QDir dir(carpeta_de(carpeta));
    QString guardado;
    try {
        guardado = db.get_config(QStringLiteral("logo_path"));
    } catch (const std::exception&) {
        guardado.clear();  // an unreadable setting counts as no logo
    }
    // The setting holds a bare file name; a stored folder part is never followed.
    const QString nombre = QFileInfo(guardado).fileName();
    // The name in the setting wins while its file exists; after it the order of EXTENSIONES_LOGO
    // decides, so logo.png comes before logo.jpg.
    if (!nombre.isEmpty() && QFileInfo(dir.filePath(nombre)).isFile()) return dir.filePath(nombre);
    for (const QString& ext : EXTENSIONES_LOGO) {
        const QString ruta = dir.filePath(QStringLiteral("logo") + ext);
        if (QFileInfo(ruta).isFile()) return ruta;
    }
    return std::nullopt;
}

std::optional<QImage> logo_del_negocio(Database& db, int alto, const std::optional<QString>& carpeta) {
    const auto ruta = ruta_del_logo(db, carpeta);
    if (!ruta) return std::nullopt;
    const QImage imagen = QImageReader(*ruta).read();
    if (imagen.isNull()) return std::nullopt;
    // The longer side is fitted to alto, but enlarged at most MAXIMO_AGRANDAR times: a 40x20 image
    // asked for at 132 has mayor 40, so lado drops to 80 and the result is 80x40. Zero or a
    // negative alto counts as 1.
    int lado = std::max(1, alto);
    const int mayor = std::max(imagen.width(), imagen.height());
    if (lado > MAXIMO_AGRANDAR * mayor) lado = static_cast<int>(MAXIMO_AGRANDAR * mayor);
    return imagen.scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QLabel* etiqueta_de_logo(Database& db, int lado, const std::optional<QString>& carpeta, bool oscuro) {
    const auto imagen = logo_del_negocio(db, lado, carpeta);
    if (!imagen) return nullptr;
    auto* etiqueta = new QLabel;
    etiqueta->setPixmap(QPixmap::fromImage(*imagen));
    etiqueta->setAlignment(Qt::AlignCenter);
    // The frame keeps its size even when the image came out smaller: a lado of 132 gives 132 + 2 *
    // 8 = 148 pixels a side, with the image centred.
    etiqueta->setFixedSize(lado + 2 * AIRE_LOGO, lado + 2 * AIRE_LOGO);
    estilos_qt::estilo_propio(etiqueta, QStringLiteral("background: #ffffff; border: 1px solid %1; border-radius: 10px;")
                                .arg(oscuro ? QStringLiteral("#4a4a4a") : QStringLiteral("#d8dce3")));
    return etiqueta;
}

bool cambiar_logo(QWidget* padre, Database& db, const std::optional<QString>& carpeta) {
    const auto elegido = dialogos_qt::pedir_archivo_para_abrir(padre, QStringLiteral("Elegir logo de la veterinaria"),
                                                               QString(), FILTRO);
    if (!elegido) return false;
    QString nombre;
    try {
        nombre = guardar_logo(*elegido, carpeta);
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error"), e.mensaje(), padre);
        return false;
    } catch (const std::exception& e) {
        dialogos_qt::showerror(QStringLiteral("Error"),
                               QStringLiteral("No se pudo copiar la imagen:\n%1").arg(QString::fromUtf8(e.what())),
                               padre);
        return false;
    }
    // Written only once the file is stored, so a refused or failed copy leaves the setting as it
    // was.
    db.set_config(QStringLiteral("logo_path"), nombre);
    dialogos_qt::showinfo(QStringLiteral("Logo cambiado"),
                          QStringLiteral("El logo nuevo sale en el ticket y en la pantalla de inicio."), padre);
    return true;
}

}  // namespace sistema_qt

DialogoTexto::DialogoTexto(QWidget* padre, const QString& titulo, const QString& emoji, const QString& texto)
    : QDialog(padre) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = emoji, .titulo = titulo});
    setMinimumSize(620, 460);
    auto* caja = new QPlainTextEdit(texto);
    caja->setReadOnly(true);
    cuerpo->addWidget(caja, 1);
    cuerpo->addLayout(marco_qt::fila_de_botones({marco_qt::boton_cerrar(this)}));
}
