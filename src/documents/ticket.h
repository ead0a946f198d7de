#pragma once
// The receipt of one stored sale as a raster image (white, black text, as wide as the paper and as
// tall as its content) and as fixed-width text; the vocabularies the ticket settings offer; the
// normalisation of the fixed business lines; the crop to content that every report image ends with.
#include "store/fila.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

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

// ---- the ticket image ----
// Optional inputs of the renderer; the screens pass only the logo.
struct OpcionesTicket {
    std::optional<QString> logo_path{};  // the logo file; drawn only when mostrar_logo is on and it reads
    std::optional<int> ancho_px{};       // replaces the paper width of the settings
    std::optional<QString> copia{};      // a copy label ("FARMACIA" adds the prescription note)
};

enum class Letra { Principal, Chica, PrincipalNegrita, ChicaNegrita };
enum class Alineacion { Izquierda, Centro, Derecha };

// One thing drawn: a text with its top at `y`, anchored at `x` (its left edge, centre or right
// edge), a one-pixel rule from `x` to `x_fin` at `y`, or the logo with its top-left corner at (x, y).
struct Trazo {
    enum class Tipo { Texto, Regla, Logo };
    Tipo tipo = Tipo::Texto;
    QString texto{};
    Letra letra = Letra::Chica;
    Alineacion alineacion = Alineacion::Izquierda;
    double x = 0;
    int y = 0;
    double x_fin = 0;
    QColor color{Qt::black};
};

// The sizes of a ticket, in pixels.
struct MedidasTicket {
    double escala = 1;
    int tamano = 0;        // main font
    int tamano_chica = 0;  // small font
    int alto_linea = 0;
    int margen = 0;
    int ancho = 0;         // the canvas
    int alto = 0;
    double izquierda = 0, derecha = 0, centro = 0;
    double columna_cantidad = 0, columna_precio = 0;  // right edges; the subtotal's is `derecha`
    double limite_nombre = 0;  // widest product name that keeps its numbers on its row
    double separacion = 0;     // least room between two texts of one row
    bool cifras_aparte = false;  // quantity x price on a row of its own: the columns do not fit the paper
};

// The ticket laid out: every trace in drawing order, on a canvas whose size is known beforehand.
// generar_ticket_imagen paints exactly this plan.
struct PlanTicket {
    MedidasTicket medidas;
    std::array<QFont, 4> letras;  // by Letra
    QImage logo;                  // resized, ARGB; null without logo
    QList<Trazo> trazos;
};

// Lays out the ticket of one stored sale (`venta` as obtener_venta gives it, its `detalle` lines)
// with the ticket settings `config`. Bad settings or a sale without one of its required fields
// throw ErrorValidacion with a Spanish sentence naming what is wrong.
PlanTicket planear_ticket(const QString& nombre_farmacia, const Fila& venta, const Filas& detalle,
                          const nlohmann::json& config, const OpcionesTicket& opciones = {});
// Where a drawn text lies on the canvas: its left edge from its anchor and advance width, its top
// at `y`, as tall as its font. The painter places texts by exactly this box.
QRectF caja_de(const PlanTicket& plan, const Trazo& trazo);
// The plan painted on its canvas: white RGB, uncropped. Throws ErrorValidacion when the canvas
// cannot be had.
QImage pintar_plan(const PlanTicket& plan);
// The ticket image (RGB), cropped to its content. Throws as planear_ticket does.
QImage generar_ticket_imagen(const QString& nombre_farmacia, const Fila& venta, const Filas& detalle,
                             const nlohmann::json& config, const OpcionesTicket& opciones = {});

// ---- the ticket as text ----
struct OpcionesTexto {
    int ancho = 40;
    QList<CampoExtra> campos_extra{};  // normalised lines
    std::optional<QString> copia{};
};
// The same ticket as fixed-width lines joined by line feeds. Throws as planear_ticket does.
QString generar_ticket_texto(const QString& nombre_farmacia, const Fila& venta, const Filas& detalle,
                             const OpcionesTexto& opciones = {});

}  // namespace ticket
