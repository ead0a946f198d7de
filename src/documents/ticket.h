#pragma once
// The receipt of one stored sale as a raster image (white, black text, as wide as the paper and as
// tall as its content) and as fixed-width text; the vocabularies the ticket settings offer; the
// normalisation of the fixed business lines; the crop to content that every report image ends with.
#include <QImage>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace ticket {

// ---- vocabularies ----
struct ArchivoFuente {
    QString familia;
    QString archivo;
};
// Families in the order the settings dialog offers them, with their regular file.
extern const QList<ArchivoFuente> FUENTES_TICKET_DISPONIBLES;
// The bold file of each family, same order.
extern const QList<ArchivoFuente> FUENTES_TICKET_NEGRITA;
// Where the files are on Windows; elsewhere fuentes::ruta_de_fuente finds their stand-ins.
extern const QString WINDOWS_FONTS_DIR;

struct AnchoPapel {
    QString etiqueta;
    int ancho_px = 0;
};
extern const QList<AnchoPapel> ANCHOS_PAPEL_TICKET;
// Content scales offered, in percent.
extern const QList<int> ESCALAS_CONTENIDO_TICKET;

struct PosicionCampoExtra {
    QString codigo;    // "arriba" or "final"
    QString etiqueta;  // what the user reads
};
extern const QList<PosicionCampoExtra> POSICIONES_CAMPO_EXTRA;

// ---- fixed business lines ----
struct CampoExtra {
    QString texto;
    QString posicion;  // "arriba" or "final"
    bool operator==(const CampoExtra&) const = default;
};

// The stored lines (`campos_extra` of the ticket settings, a JSON list or anything else) normalised,
// in stored order: older entries {etiqueta, valor} become "etiqueta: valor" (or the value alone),
// empty ones are dropped, any position but exactly "arriba" is "final". A non-list gives none.
QList<CampoExtra> campos_extra_activos(const nlohmann::json& campos_extra);
// The lines as they are stored: a JSON list of {texto, posicion}.
nlohmann::json campos_extra_a_json(const QList<CampoExtra>& campos);

// ---- crop ----
// The image cut `respiro` rows below its last row holding a pixel darker than 250 (BT.601 luma),
// never taller than it was; an image with no such pixel comes back unchanged.
QImage recortar_al_contenido(const QImage& img, int respiro = 2);

}  // namespace ticket
