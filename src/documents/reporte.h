#pragma once
// Every report of the program drawn as one white raster image: the drawing kit (fonts by file, the
// letterhead with the business logo, tables, line breaking, justified text, bullets, the highlighted
// box, text fitting) and the report functions built on it. Nothing here reads a setting or the
// database: what a report shows comes in through its arguments. Each report ends with the crop to
// its content and knows the height of its head, which printing repeats on every sheet; a report of
// more sheets than anyone prints is refused before anything is drawn.
#include "store/database.h"
#include "store/fila.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace reporte {

inline const QString WINDOWS_FONTS_DIR = QStringLiteral("C:\\Windows\\Fonts");
constexpr int ALTO_LOGO_REPORTE = 92;
constexpr int ANCHO_MAX_LOGO_REPORTE = 190;

// The profit chart of the balance report.
inline const QString VERDE_GANANCIA = QStringLiteral("#2e7d32");
inline const QString ROJO_PERDIDA = QStringLiteral("#c62828");
inline const QString GRIS_EJE = QStringLiteral("#bbbbbb");
inline const QString GRIS_ROTULO = QStringLiteral("#777777");
constexpr int ALTO_GRAFICA = 210;
constexpr int ANCHO_MAX_BARRA = 46;
constexpr int AIRE_ROTULO = 8;
constexpr int ANCHO_MINIMO_GRAFICA = 300;
constexpr int MAX_BARRAS = 31;
constexpr int ALTO_AVISO_SIN_VENTAS = 52;

// ---- what was drawn, for tests ----
struct Trazo {
    enum class Tipo { texto, linea, rectangulo, imagen, figura };
    Tipo tipo = Tipo::texto;
    QString texto{};    // texto: the text drawn
    QRectF caja{};      // texto: top-left at (x, y), advance width, line height; others: the covered box
    int tamano = 0;     // texto: font size in pixels
    bool negrita = false;
    QString color{};    // texto and linea: the ink; rectangulo: the fill, empty when none
    QString borde{};    // rectangulo: the outline colour, empty when none
};

// While one exists on a thread, every drawing of the reports on that thread is recorded in it.
class Grabadora {
public:
    Grabadora();
    ~Grabadora();
    Grabadora(const Grabadora&) = delete;
    Grabadora& operator=(const Grabadora&) = delete;

    QList<Trazo> trazos;
    // The texts drawn, in order.
    QStringList textos() const;
    // The first text drawn equal to `texto`, or nothing.
    std::optional<Trazo> texto(const QString& texto) const;
    // The first text drawn that starts with `inicio`, or nothing.
    std::optional<Trazo> texto_que_empieza(const QString& inicio) const;
    void limpiar() { trazos.clear(); }
};

// ---- the drawing surface ----
// A white RGB canvas with its painter. Coordinates are pixels; a text is placed by its top-left
// point (left edge, ascender line); boxes and lines include both end points.
class Lienzo {
public:
    // `renglones` only names the size of a refused report in its message.
    Lienzo(int ancho, int alto, qsizetype renglones = 0);
    ~Lienzo();
    Lienzo(const Lienzo&) = delete;
    Lienzo& operator=(const Lienzo&) = delete;

    int ancho() const { return imagen_.width(); }
    int alto() const { return imagen_.height(); }

    void texto(double x, double y, const QString& texto, const QFont& fuente,
               const QString& color = QStringLiteral("black"));
    void linea(double x1, double y1, double x2, double y2, const QString& color, int grosor = 1);
    // Filled and/or outlined box from (x1, y1) to (x2, y2), both corners included.
    void rectangulo(double x1, double y1, double x2, double y2, const QString& relleno,
                    const QString& borde = QString(), int grosor = 1);
    void imagen(int x, int y, const QImage& img);
    // A vector shape, smoothed: filled when `relleno` is given, outlined `grosor` px wide when `borde` is.
    void figura(const QPainterPath& camino, const QString& relleno, const QString& borde = QString(),
                double grosor = 3);

    // Ends drawing; the canvas as drawn (not cropped).
    QImage terminar();
    // Ends drawing; the canvas cut below its last inked row, carrying the height of its head.
    QImage recortado();
    // The top `alto` rows are the report's head, repeated atop every printed sheet.
    void marcar_encabezado(int alto) { encabezado_ = alto; }

private:
    QImage imagen_;
    int encabezado_ = 0;
    std::unique_ptr<QPainter> pintor_;
};

// ---- the kit ----
QFont _fuente(int tamano, bool negrita = false);
// Ink width: the text's bounding box, right minus left.
int _ancho(const QString& texto, const QFont& fuente);
// Advance width: how far the pen moves.
double _avance(const QString& texto, const QFont& fuente);
void _texto_der(Lienzo& draw, const QString& texto, double x_derecha, double y, const QFont& fuente,
                const QString& fill = QStringLiteral("black"));
void _texto_centro(Lienzo& draw, const QString& texto, double x_centro, double y, const QFont& fuente,
                   const QString& fill = QStringLiteral("black"));

using Linea = QStringList;  // the words of one line, not yet joined
QList<Linea> _partir_lineas(const QString& texto, const QFont& fuente, double ancho_max_px);
double _dibujar_lineas_justificadas(Lienzo& draw, const QList<Linea>& lineas, const QFont& fuente, double x_izq,
                                    double ancho_max_px, double y, double alto_linea,
                                    const QString& fill = QStringLiteral("black"));
double _dibujar_bullets_justificados(Lienzo& draw, const QStringList& items, const QFont& fuente, double x_izq,
                                     double x_der, double y, double alto_linea, double indent = 18,
                                     double espacio_entre_items = 10, const QString& fill = QStringLiteral("#333333"));
double _dibujar_caja_destacada(Lienzo& draw, double x_izq, double x_der, double y, const QString& titulo,
                               const QList<Linea>& lineas_cuerpo, const QFont& f_titulo, const QFont& f_texto,
                               const QString& color_barra, const QString& color_fondo, double alto_linea = 20);
// The longest beginning of `texto` that fits `ancho_max_px` with "…" appended, or the text itself
// when it fits.
QString _recortar(const QString& texto, const QFont& fuente, double ancho_max_px);
// Pastes the logo scaled to `alto_px` high (at most ANCHO_MAX_LOGO_REPORTE wide) at (x, y) with its
// transparency; the pasted size, or 0 x 0 when there was nothing to paste. Never fails.
QSize pegar_logo_negocio(Lienzo& img, const std::optional<QString>& logo_path, int x = 30, int y = 22,
                         int alto_px = ALTO_LOGO_REPORTE);

// A text longer than `limite` characters keeps its first limite - 3 and "...".
QString _cortar(const QString& texto, int limite);

// ---- balance report ----
struct ResumenBalance {
    double ingresos = 0.0;
    double costos = 0.0;
    std::optional<double> faltantes_monto{};  // positive
    qint64 faltantes_num = 0;
    double ganancia = 0.0;
    qint64 num_ventas = 0;
    double valor_inventario = 0.0;
    double caja_inicial = 0.0;
    std::optional<ResumenMovimientosServicios> movimientos{};
    std::optional<ResumenCajaServicios> caja{};
};

struct OpcionesBalance {
    Filas menos_vendidos{};
    Filas faltantes_caja{};  // fecha_cierre, empleado_usuario, diferencia (negative)
    int ancho_px = 850;
    std::optional<QString> logo_path{};
    std::optional<QList<GananciaDia>> ganancia_diaria{};
};

QStringList lineas_del_balance(const ResumenBalance& resumen);
// Rows {nombre_producto, cantidad_total, total_vendido} for the two best/worst lists, {nombre, stock}
// and {nombre, fecha_vencimiento} for the alerts.
QImage generar_reporte_imagen(const QString& nombre_farmacia, const QString& periodo_texto,
                              const ResumenBalance& resumen, const Filas& top_vendidos, const Filas& stock_bajo,
                              const Filas& por_vencer, const OpcionesBalance& opciones = {});

struct SitioGrafica {
    std::optional<int> x;
    int alto = 0;
};
SitioGrafica sitio_para_la_grafica(const QStringList& lineas_resumen, const QFont& fuente, int x_izq, int x_der,
                                   const std::optional<QList<GananciaDia>>& serie);
int dibujar_grafica_ganancias(Lienzo& draw, const QList<GananciaDia>& serie, int x, int y, int ancho, int alto,
                              const QFont& fuente, const QFont& fuente_titulo);
bool hay_algo_que_graficar(const QList<GananciaDia>& serie);
struct SerieAgrupada {
    QList<GananciaDia> barras;
    QString unidad;  // "día", "semana" or "mes"
};
SerieAgrupada _agrupar_serie(const QList<GananciaDia>& serie);
QString _rotulo_dia(const QString& dia, const QString& unidad = QString());
QString _monto_corto(double valor);

// ---- tabular reports ----
QImage generar_inventario_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& productos,
                                 const QSet<qint64>& vencer_pronto_ids, int ancho_px = 1150,
                                 const std::optional<QString>& logo_path = std::nullopt);
QImage generar_compras_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& compras,
                              int ancho_px = 1150, const std::optional<QString>& logo_path = std::nullopt);
QImage generar_historial_ventas_imagen(const QString& nombre_tienda, const QString& filtro_texto, const Filas& ventas,
                                       int ancho_px = 1150, const std::optional<QString>& logo_path = std::nullopt);
QImage generar_lista_compra_imagen(const QString& nombre_farmacia, const Fila& lista, const Filas& detalle,
                                   int ancho_px = 1000, const std::optional<QString>& logo_path = std::nullopt);
QImage generar_registro_controlados_imagen(const QString& nombre_farmacia, const QString& filtro_texto,
                                           const Filas& registros, const Filas& resumen, int ancho_px = 1300,
                                           const std::optional<QString>& logo_path = std::nullopt);
QImage generar_auditoria_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& registros,
                                const QMap<QString, QString>& etiquetas_acciones, int ancho_px = 1150,
                                const std::optional<QString>& logo_path = std::nullopt);

// ---- vaccination card ----
struct ProximaAplicacion {
    QString fecha;
    QString nombre;
    bool operator==(const ProximaAplicacion&) const = default;
};
// The earliest booster not yet met by a later application of exactly the same name.
std::optional<ProximaAplicacion> _proxima_aplicacion(const Filas& aplicaciones);
QImage generar_carnet_imagen(const QString& nombre_negocio, const Fila& mascota, const Filas& aplicaciones,
                             int ancho_px = 900, const std::optional<QString>& logo_path = std::nullopt);

// ---- information pages of the view menu ----
// One measured part of the computer: label, what was detected, points obtained and possible.
struct ParteDiagnostico {
    QString etiqueta;
    QString detectado;
    int puntos = 0;
    int maximo = 0;
};
struct Diagnostico {
    int puntaje = 0;
    QString veredicto;
    QList<ParteDiagnostico> partes;
};

inline const QString VERDE_PUNTAJE = QStringLiteral("#2e7d32");
inline const QString ROJO_PUNTAJE = QStringLiteral("#c62828");
inline const QString AMBAR_PUNTAJE = QStringLiteral("#f59e0b");
// The light background of a box drawn in a score colour.
inline const QMap<QString, QString> _FONDO_POR_COLOR{
    {VERDE_PUNTAJE, QStringLiteral("#f0fdf4")},
    {ROJO_PUNTAJE, QStringLiteral("#fef2f2")},
    {AMBAR_PUNTAJE, QStringLiteral("#fffbeb")},
};
QString _color_por_puntaje(double pts, double pts_max);

// The requirement lists and the limitation of the compatibility page.
extern const QStringList REQUISITOS_MINIMOS;
extern const QStringList REQUISITOS_RECOMENDADOS;
extern const QString TEXTO_LIMITACION;

QImage generar_compatibilidad_imagen(const QString& nombre_farmacia, int ancho_px = 900,
                                     const std::optional<Diagnostico>& diagnostico = std::nullopt);
QImage generar_pagina_texto_imagen(const QString& nombre_farmacia, const QString& titulo, const QString& texto,
                                   int ancho_px = 900);
QImage generar_nosotros_imagen(const QString& marca, const QString& subtitulo_marca, const QString& nombre_farmacia,
                               const QStringList& parrafos, const QString& mision_titulo, const QString& mision_texto,
                               const QString& cierre, int ancho_px = 900);
QImage generar_consejo_imagen(const QString& nombre_farmacia, int numero, int total, const QString& titulo,
                              const QString& texto, const QString& icono_clave, int ancho_px = 640,
                              const QString& categoria = QStringLiteral("Consejos del sistema"),
                              const QString& etiqueta = QStringLiteral("Consejo"));
// The maker's two-coloured wordmark centred on x_centro, its top at y, with its wave of 13 dots.
void _dibujar_logo_brivanto(Lienzo& draw, double x_centro, double y, const QString& texto, const QFont& f_marca,
                            const QString& color_principal = QStringLiteral("white"),
                            const QString& color_acento = QStringLiteral("#90caf9"));

// An icon of the cards, drawn around (cx, cy) at the scale r in one colour.
using DibujoIcono = void (*)(Lienzo& draw, double cx, double cy, double r, const QString& color);
// The 13 icons by key; a card whose key is missing draws the warning icon.
const QMap<QString, DibujoIcono>& ICONOS_CONSEJOS();

}  // namespace reporte
