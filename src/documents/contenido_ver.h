#pragma once
// What the "&Ver" menu shows: the tips and guidelines, one card each, the about-us texts, and the
// memory measure of the compatibility page. No GUI.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace contenido_ver {

struct Tarjeta {
    QString titulo;
    QString texto;  // one paragraph, drawn justified
    QString icono;  // a key of reporte::ICONOS_CONSEJOS
};

extern const QList<Tarjeta> CONSEJOS_SISTEMA;
extern const QList<Tarjeta> LINEAMIENTOS_SISTEMA;

struct ContenidoNosotros {
    QString marca;
    QString subtitulo_marca;
    QStringList parrafos;
    QString mision_titulo;
    QString mision_texto;
    QString cierre;
};
extern const ContenidoNosotros NOSOTROS;

// Total physical memory in gigabytes (bytes / 1073741824); nothing when it cannot be asked.
std::optional<double> _ram_total_gb();

}  // namespace contenido_ver
