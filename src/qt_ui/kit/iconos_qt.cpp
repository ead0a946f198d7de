/*
 * Draws emoji into icons, keeps them for the life of the process, and sets them on windows. The
 * program's own icon is tried first from logo.ico, with the paw emoji as the fallback. Failures
 * are swallowed on the way, since a window matters more than its icon.
 */
#include "qt_ui/kit/iconos_qt.h"

#include "store/rutas.h"

#include "plataforma/fuentes.h"
#include "qt_ui/kit/sistema_qt.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace iconos_qt {

namespace {

QIcon dibujar(const QString& emoji) {
    QImage imagen(_TAMANO, _TAMANO, QImage::Format_ARGB32_Premultiplied);
    if (imagen.isNull()) return {};
    // A new QImage has undefined pixels; without this, leftovers would show around the glyph.
    imagen.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted.
        QPainter p(&imagen);
        if (!p.isActive()) return {};
        p.setRenderHint(QPainter::TextAntialiasing, true);
        QFont letra(fuentes::familia_local(QStringLiteral("Segoe UI Emoji")));
        // 128 * 0.78 = 99.84, cut to 99 pixels, which leaves a margin around the glyph.
        letra.setPixelSize(static_cast<int>(_TAMANO * 0.78));
        p.setFont(letra);
        p.drawText(QRect(0, 0, _TAMANO, _TAMANO), Qt::AlignCenter, emoji);
    }
    return QIcon(QPixmap::fromImage(imagen));
}

}  // namespace

QIcon icono_para_emoji(const QString& emoji) {
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(emoji);
    if (it != cache.constEnd()) return *it;
    QIcon icono;
    try {
        icono = dibujar(emoji);
    } catch (...) {
        icono = QIcon();  // a window without its icon still opens
    }
    // An empty icon is stored too, so an emoji that failed is not drawn again.
    cache.insert(emoji, icono);
    return icono;
}

void poner_icono_ventana(QWidget* ventana, const QString& emoji) {
    if (!ventana) return;
    try {
        const QIcon icono = icono_para_emoji(emoji);
        // An empty icon is not set, so the window keeps the one it has.
        if (!icono.isNull()) ventana->setWindowIcon(icono);
    } catch (...) {
        // A missing icon never keeps a window from opening.
    }
}

std::optional<QIcon> icono_del_sistema(const std::optional<QString>& carpeta) {
    const QString ruta = QDir(carpeta.value_or(rutas::BASE_DIR())).filePath(QStringLiteral("logo.ico"));
    // Checked first because QIcon takes a missing path without reporting an error.
    if (!QFileInfo::exists(ruta)) return std::nullopt;
    return QIcon(ruta);
}

void poner_icono_del_sistema(QWidget* ventana, const std::optional<QString>& carpeta) {
    if (!ventana) return;
    try {
        if (auto icono = icono_del_sistema(carpeta)) {
            ventana->setWindowIcon(*icono);
            return;
        }
    } catch (...) {
        // An unreadable logo leaves the paw icon below.
    }
    poner_icono_ventana(ventana, QStringLiteral("🐾"));
}

}  // namespace iconos_qt
