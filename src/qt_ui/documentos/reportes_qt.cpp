/*
 * Builds the balance page, fills it from the store and turns the same period into report images.
 * The constructor only lays out widgets and empty table models; refrescar then reads the database
 * and writes the figures and tables, and the date filter calls it through a callback. The exports
 * do not reuse what is on screen: they take the period from the filter, query again, draw an image
 * and hand it to the report window. Figures are addressed by position, so the captions, the labels
 * in ui.cifras and the indexes in refrescar must keep one order.
 */
#include "qt_ui/documentos/reportes_qt.h"

#include "documents/reporte.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/filtro_fechas_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

using tablas_qt::campo;

namespace reportes_qt {

// Registers a factory, not a widget: a TabReportes is built each time the factory is called, from
// the context given in that call.
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("reportes"),
                      [](const ContextoPantalla& c) { return pantallas_qt::pagina_de(new TabReportes(c)); });
}

}  // namespace reportes_qt

namespace {

// The position is the key: refrescar writes figure n by number, and the constructor sets n == 2
// and n == 6 in bold. Inserting or moving a caption means changing both places.
const QStringList CAPTIONS{
    QStringLiteral("Ingresos"),         QStringLiteral("Costos"),
    QStringLiteral("Ganancia operativa"), QStringLiteral("No. de ventas"),
    QStringLiteral("Devoluciones"),     QStringLiteral("Faltantes de caja"),
    QStringLiteral("Ganancia final"),   QStringLiteral("Valor inventario (costo)"),
    QStringLiteral("Turnos abiertos"),
};
constexpr double TOLERANCIA = 0.005;

// Sort key that ignores case, so "aspirina" and "Aspirina" sort together. The column name is
// captured by value because the returned function outlives this call.
tablas_qt::Valor minusculas(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.texto(columna).toLower()); };
}
// Sort key for money columns. Sorted by their displayed text, "$1,000.00" would come before
// "$200.00"; the plain number keeps the real order.
tablas_qt::Valor numero(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.real(columna)); };
}
// Displays the amount as currency text; columns using it pair it with numero so that sorting stays
// numeric.
tablas_qt::Valor moneda(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(utilidades::formatear_moneda(f.real(columna))); };
}
// Shows a hyphen for an empty text, so a sale with no client still has something in its cell.
// Sorting uses the stored text, not the hyphen.
tablas_qt::Valor o_guion(const QString& columna) {
    return [columna](const Fila& f) {
        const QString t = f.texto(columna);
        return QVariant(t.isEmpty() ? QStringLiteral("-") : t);
    };
}
// An amount that may be missing: "—" shown, 0 for sorting.
tablas_qt::Valor moneda_o_raya(const QString& columna) {
    // The test is for null, not for zero: a counted amount of 0 is still shown as money.
    return [columna](const Fila& f) {
        return QVariant(f.es_nulo(columna) ? QStringLiteral("—") : utilidades::formatear_moneda(f.real(columna)));
    };
}

// Both rankings share these columns, so their queries must return rows with nombre_producto,
// cantidad_total and total_vendido.
QList<Columna> columnas_ranking() {
    // The total takes the width a five-digit amount needs; the product's name gives way and elides.
    return {{.etiqueta = QStringLiteral("Producto"), .dibujar = campo(QStringLiteral("nombre_producto")), .ancho = 200,
             .ordenar = minusculas(QStringLiteral("nombre_producto"))},
            {.etiqueta = QStringLiteral("Cantidad"), .dibujar = campo(QStringLiteral("cantidad_total")), .ancho = 120,
             .centrada = true},
            {.etiqueta = QStringLiteral("Total"), .dibujar = moneda(QStringLiteral("total_vendido")), .ancho = 180,
             .ordenar = numero(QStringLiteral("total_vendido")), .centrada = true,
             .muestra = QStringLiteral("$88,888.88")}};
}

// A maximum height of 0 means no limit. The sales table uses that to take the spare height, while
// the others are capped to leave it room.
QTableView* tabla_de(ModeloTabla* modelo, int alto_maximo = 0) {
    auto [vista, orden] = tablas_qt::armar_tabla(modelo);
    (void)orden;  // owned by the view
    if (alto_maximo > 0) vista->setMaximumHeight(alto_maximo);
    return vista;
}

// Five groups stacked on one page: tight margins leave their height to the tables, so the whole page
// fits a 1366x768 main window with the sidebar open.
constexpr int MARGEN_GRUPO = 8;
// Serves both as the gap between rows and as the top margin under a group's title.
constexpr int SEPARACION = 2;

// The group comes back with its vertical layout installed; callers add their content through
// layout(), which would be null without it.
QGroupBox* grupo(const QString& titulo, QWidget* padre) {
    auto* g = new QGroupBox(titulo, padre);
    auto* caja = new QVBoxLayout(g);
    caja->setContentsMargins(MARGEN_GRUPO, SEPARACION, MARGEN_GRUPO, MARGEN_GRUPO);
    caja->setSpacing(SEPARACION);
    return g;
}

// A figure of the balance: it asks for its text on one line, so the grid widens the column of a long
// amount before any figure wraps, and it wraps only when the three columns together cannot hold them.
class Cifra : public QLabel {
public:
    using QLabel::QLabel;
    // Asks for the text's full width plus contents margins, the label's own margin on both sides
    // and 2 spare pixels: a text 150 px wide with no margins asks for 152. The height is then
    // computed for that same width, so the two always agree. A wrapping QLabel would otherwise
    // propose a narrower, taller shape.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int ancho = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 2;
        return {ancho, heightForWidth(ancho)};
    }
};

// Undoes what rango() does to an open end: an empty text becomes "no limit" again, the form the
// period queries take.
std::optional<QString> o_nada(const QString& t) { return t.isEmpty() ? std::nullopt : std::optional<QString>(t); }

}  // namespace

// Copies the figures the report takes; operating profit and returns stay behind, being shown on
// screen only. Designated initialisers must follow the declaration order of ResumenBalance, so
// reordering its fields breaks this build.
reporte::ResumenBalance DatosBalance::para_el_reporte() const {
    return {.ingresos = periodo.ingresos,
            .costos = periodo.costos,
            .faltantes_monto = periodo.faltantes_monto,
            .faltantes_num = periodo.faltantes_num,
            .ganancia = periodo.ganancia,
            .num_ventas = periodo.num_ventas,
            .valor_inventario = valor_inventario,
            .caja_inicial = caja_inicial,
            .movimientos = movimientos,
            .caja = caja};
}

// Lays the page out from top to bottom without running any query on the period: until refrescar
// runs, the figures read "—" and the tables are empty. Widgets and models are parented to this
// page or its children, so Qt deletes them with it.
TabReportes::TabReportes(const ContextoPantalla& contexto) : oscuro(contexto.oscuro), db_(contexto.db) {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(marco_qt::etiqueta(QStringLiteral("📊  Reportes / Balance"), QStringLiteral("encabezado"), this));
    auto* cuerpo_w = new QWidget(this);
    auto* cuerpo = new QVBoxLayout(cuerpo_w);
    cuerpo->setContentsMargins(16, 12, 16, 12);
    cuerpo->setSpacing(4);
    raiz->addWidget(cuerpo_w, 1);

    // 1. The filter row, on today.
    const QDate hoy = reloj::hoy();
    // Both ends start on today. The callback is how a change of dates reaches the page.
    ui.filtro = new FiltroDeFechas(cuerpo_w, hoy, hoy, true, [this] { refrescar(); });
    auto* fila = new QHBoxLayout;
    fila->setSpacing(4);  // nine controls in one row: the default gaps overflowed 1366 px by a few pixels
    ui.filtro->poner_en(fila);
    fila->addSpacing(12);
    ui.exportar_balance = marco_qt::boton(QStringLiteral("📄 Exportar balance"), estilos_qt::PRIMARIO,
                                          [this] { exportar_balance(); });
    ui.exportar_ventas = marco_qt::boton(QStringLiteral("📄 Exportar ventas"), estilos_qt::FONDO_ALT,
                                         [this] { exportar_ventas(); }, {.color_texto = QStringLiteral("#333333")});
    fila->addWidget(ui.exportar_balance);
    fila->addWidget(ui.exportar_ventas);
    fila->addStretch();
    cuerpo->addLayout(fila);

    // 2. The nine figures, three to a row.
    auto* balance = new QGroupBox(QStringLiteral("Balance del periodo"), cuerpo_w);
    auto* rejilla = new QGridLayout(balance);
    rejilla->setContentsMargins(MARGEN_GRUPO, SEPARACION, MARGEN_GRUPO, MARGEN_GRUPO);
    rejilla->setVerticalSpacing(SEPARACION);
    // Fills the grid row by row: n = 5 goes to row 5 / 3 = 1, column 5 % 3 = 2. Labels are
    // appended in the same order, so ui.cifras[n] matches CAPTIONS[n].
    for (int n = 0; n < CAPTIONS.size(); ++n) {
        auto* l = new Cifra(balance);
        l->setTextFormat(Qt::PlainText);
        l->setText(CAPTIONS[n] + QStringLiteral(": —"));
        // The two profit lines, operating and final, stand out from the figures they are computed
        // from.
        const bool negrita = n == 2 || n == 6;
        l->setStyleSheet(QStringLiteral("font-size: %1pt; background: transparent;%2")
                             .arg(estilos_qt::PT_MEDIANA)
                             .arg(negrita ? QStringLiteral(" font-weight: bold;") : QString()));
        l->setWordWrap(true);  // a long amount wraps instead of widening the page
        rejilla->addWidget(l, n / 3, n % 3);
        ui.cifras.append(l);
    }
    cuerpo->addWidget(balance);

    // 3. Rankings and stock alerts, three equal columns.
    auto* tercios = new QHBoxLayout;
    auto* mas = grupo(QStringLiteral("Lo que más se vende"), cuerpo_w);
    // The model belongs to the page, and refrescar later replaces its rows; the view built on it
    // stays the same.
    ui.modelo_mas = new ModeloTabla(columnas_ranking(), {}, nullptr, nullptr, this);
    ui.tabla_mas = tabla_de(ui.modelo_mas, 200);
    mas->layout()->addWidget(ui.tabla_mas);
    auto* menos = grupo(QStringLiteral("Lo que menos se vende"), cuerpo_w);
    ui.modelo_menos = new ModeloTabla(columnas_ranking(), {}, nullptr, nullptr, this);
    ui.tabla_menos = tabla_de(ui.modelo_menos, 200);
    menos->layout()->addWidget(ui.tabla_menos);
    auto* alertas = grupo(QStringLiteral("Alertas de inventario"), cuerpo_w);
    ui.modelo_stock_bajo = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Producto"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 240,
          .ordenar = minusculas(QStringLiteral("nombre"))},
         {.etiqueta = QStringLiteral("Stock"), .dibujar = campo(QStringLiteral("stock")), .ancho = 100, .centrada = true}},
        {}, nullptr, nullptr, this);
    // Capped lower than the rankings because two alert tables and their captions share the height
    // of one column.
    ui.tabla_stock_bajo = tabla_de(ui.modelo_stock_bajo, 140);
    ui.modelo_por_vencer = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Producto"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 240},
         {.etiqueta = QStringLiteral("Vence"), .dibujar = campo(QStringLiteral("fecha_vencimiento")), .ancho = 140,
          .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("fecha_vencimiento"))); },
          .centrada = true}},
        {}, nullptr, nullptr, this);
    ui.tabla_por_vencer = tabla_de(ui.modelo_por_vencer, 140);
    alertas->layout()->addWidget(marco_qt::etiqueta(QStringLiteral("Stock bajo:"), QString(), alertas));
    alertas->layout()->addWidget(ui.tabla_stock_bajo);
    alertas->layout()->addWidget(marco_qt::etiqueta(
        QStringLiteral("Por vencer (%1 días):").arg(reportes_qt::DIAS_POR_VENCER), QString(), alertas));
    alertas->layout()->addWidget(ui.tabla_por_vencer);
    // Equal stretch factors keep the three columns the same width whatever their tables prefer.
    for (QGroupBox* g : {mas, menos, alertas}) tercios->addWidget(g, 1);
    cuerpo->addLayout(tercios, 1);

    // 4. The period's sales.
    auto* ventas = grupo(QStringLiteral("Historial de ventas del periodo"), cuerpo_w);
    // The sale number is padded to six digits for display, 42 becoming 000042, but is sorted by
    // the id itself.
    ui.modelo_ventas = new ModeloTabla(
        {{.etiqueta = QStringLiteral("No."),
          .dibujar = [](const Fila& f) { return QVariant(QStringLiteral("%1").arg(f.entero(QStringLiteral("id")), 6, 10, QLatin1Char('0'))); },
          .ancho = 100, .ordenar = campo(QStringLiteral("id")), .centrada = true},
         {.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 180, .centrada = true},
         {.etiqueta = QStringLiteral("Cliente"), .dibujar = o_guion(QStringLiteral("cliente")), .ancho = 200,
          .ordenar = minusculas(QStringLiteral("cliente"))},
         {.etiqueta = QStringLiteral("Pago"), .dibujar = o_guion(QStringLiteral("metodo_pago")), .ancho = 140,
          .ordenar = minusculas(QStringLiteral("metodo_pago")), .centrada = true},
         {.etiqueta = QStringLiteral("Total"), .dibujar = moneda(QStringLiteral("total")), .ancho = 140,
          .ordenar = numero(QStringLiteral("total")), .centrada = true},
         {.etiqueta = QStringLiteral("Ganancia"),
          .dibujar = [](const Fila& f) {
              // Profit is not a stored column: it is worked out per row as total minus cost, so
              // 150.00 sold at a cost of 90.00 shows 60.00. The sort key below repeats the
              // subtraction and must change together with it.
              return QVariant(utilidades::formatear_moneda(f.real(QStringLiteral("total")) - f.real(QStringLiteral("costo_total"))));
          },
          .ancho = 140,
          .ordenar = [](const Fila& f) {
              return QVariant(f.real(QStringLiteral("total")) - f.real(QStringLiteral("costo_total")));
          },
          .centrada = true}},
        {}, nullptr, nullptr, this);
    ui.tabla_ventas = tabla_de(ui.modelo_ventas);
    ventas->layout()->addWidget(ui.tabla_ventas);
    cuerpo->addWidget(ventas, 1);

    // 5. The last 20 shifts, coloured by their difference.
    auto* turnos = grupo(QStringLiteral("Turnos de caja (últimos 20)"), cuerpo_w);
    // A shift still open has no closing date, count or difference; the cells say "abierto" or a
    // dash instead of showing a false zero.
    ui.modelo_turnos = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Empleado"), .dibujar = o_guion(QStringLiteral("empleado_usuario")), .ancho = 160,
          .centrada = true},
         {.etiqueta = QStringLiteral("Apertura"), .dibujar = campo(QStringLiteral("fecha_apertura")), .ancho = 180,
          .centrada = true},
         {.etiqueta = QStringLiteral("Monto apertura"), .dibujar = moneda(QStringLiteral("monto_apertura")), .ancho = 150,
          .ordenar = numero(QStringLiteral("monto_apertura")), .centrada = true},
         {.etiqueta = QStringLiteral("Cierre"),
          .dibujar = [](const Fila& f) {
              return QVariant(f.es_nulo(QStringLiteral("fecha_cierre")) ? QStringLiteral("abierto")
                                                                         : f.texto(QStringLiteral("fecha_cierre")));
          },
          .ancho = 180, .centrada = true},
         {.etiqueta = QStringLiteral("Contado"), .dibujar = moneda_o_raya(QStringLiteral("monto_contado")), .ancho = 140,
          .ordenar = numero(QStringLiteral("monto_contado")), .centrada = true},
         {.etiqueta = QStringLiteral("Diferencia"), .dibujar = moneda_o_raya(QStringLiteral("diferencia")), .ancho = 150,
          .ordenar = numero(QStringLiteral("diferencia")), .centrada = true}},
        {},
        [](const Fila& f) -> std::optional<QString> {
            // Picks the row's colour. A difference of -5.00 gives PELIGRO, 3.00 gives PRIMARIO,
            // and 0.004 gives none because it lies within the tolerance.
            const double d = f.real(QStringLiteral("diferencia"));
            if (d < -TOLERANCIA) return estilos_qt::PELIGRO;
            if (d > TOLERANCIA) return estilos_qt::PRIMARIO;
            return std::nullopt;
        },
        nullptr, this);
    ui.tabla_turnos = tabla_de(ui.modelo_turnos, 180);
    turnos->layout()->addWidget(ui.tabla_turnos);
    cuerpo->addWidget(turnos);

    // The theme is applied once, here; assigning oscuro afterwards does not restyle the page by
    // itself.
    setStyleSheet(estilos_qt::hoja(oscuro));
}

// The layout adds up minimum heights at the given width, counting the extra lines of figures that
// wrap there. The base class answers only if there is no layout.
int TabReportes::heightForWidth(int ancho) const {
    return layout() ? layout()->totalMinimumHeightForWidth(ancho) : QWidget::heightForWidth(ancho);
}

// Rewrites the whole label, caption included, since caption and value share one text. n must be an
// index of both CAPTIONS and ui.cifras; nothing checks it.
void TabReportes::poner_cifra(int n, const QString& valor) { ui.cifras[n]->setText(CAPTIONS[n] + QStringLiteral(": ") + valor); }

// Each end is converted on its own, so an absent date becomes an empty text.
std::pair<QString, QString> TabReportes::rango() const {
    const auto [d, h] = ui.filtro->rango();
    return {d.value_or(QString()), h.value_or(QString())};
}

QString TabReportes::periodo_texto() const { return ui.filtro->periodo_texto(); }

// Every period query gets the same two limits, so the parts of the record describe the same days.
// Inventory value takes no dates.
DatosBalance TabReportes::datos_del_balance(const QString& desde, const QString& hasta) {
    const auto d = o_nada(desde), h = o_nada(hasta);
    DatosBalance datos;
    // The opening cash first: a damaged value stops the report before anything is read.
    const QString guardada = db_.get_config(QStringLiteral("monto_caja_inicial")).trimmed();
    // An empty setting is not an error: the opening cash keeps its default of 0.0.
    if (!guardada.isEmpty()) {
        bool ok = false;
        datos.caja_inicial = guardada.toDouble(&ok);
        if (!ok || !std::isfinite(datos.caja_inicial))
            throw ErrorValidacion(QStringLiteral("La caja inicial guardada («%1») no es un número; se corrige al abrir "
                                                 "el siguiente turno.")
                                      .arg(guardada));
    }
    datos.periodo = db_.resumen_periodo(d, h);
    datos.valor_inventario = db_.valor_inventario().costo;
    datos.movimientos = db_.resumen_movimientos_servicios_periodo(d, h);
    datos.caja = db_.resumen_caja_servicios_periodo(d, h);
    return datos;
}

// Does not read the stored opening cash, so a damaged value stops the balance export but not this
// screen.
void TabReportes::refrescar() {
    const auto [d, h] = ui.filtro->rango();
    const ResumenPeriodo r = db_.resumen_periodo(d, h);
    using utilidades::formatear_moneda;
    poner_cifra(0, formatear_moneda(r.ingresos));
    poner_cifra(1, formatear_moneda(r.costos));
    poner_cifra(2, formatear_moneda(r.ganancia_operativa));
    poner_cifra(3, QString::number(r.num_ventas));
    poner_cifra(4, formatear_moneda(r.devoluciones_monto));
    poner_cifra(5, formatear_moneda(r.faltantes_monto));
    poner_cifra(6, formatear_moneda(r.ganancia));
    // This figure and the next describe the present moment and do not change with the chosen
    // period.
    poner_cifra(7, formatear_moneda(db_.valor_inventario().costo));
    poner_cifra(8, db_.turno_abierto() ? QStringLiteral("sí") : QStringLiteral("no"));

    ui.modelo_mas->poner(db_.productos_mas_vendidos(d, h));
    ui.modelo_menos->poner(db_.productos_menos_vendidos(d, h));
    // Stock alerts take no dates either: both look at the current inventory.
    ui.modelo_stock_bajo->poner(db_.productos_stock_bajo());
    ui.modelo_por_vencer->poner(db_.productos_por_vencer(reportes_qt::DIAS_POR_VENCER));
    ui.modelo_ventas->poner(db_.historial_ventas(d, h));
    // The 20 is repeated in the group's title and has to change with it.
    ui.modelo_turnos->poner(db_.listar_turnos_caja(20));
}

// The only validation error expected here is the damaged opening cash; it is shown and nothing is
// exported. Other exceptions pass through to the caller.
void TabReportes::exportar_balance() {
    const auto [desde, hasta] = rango();
    DatosBalance datos;
    try {
        datos = datos_del_balance(desde, hasta);
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo generar el balance"), e.mensaje(), this);
        return;
    }
    const auto d = o_nada(desde), h = o_nada(hasta);
    // Rankings are limited to 10 products here, while the screen's calls leave the limit to its
    // default.
    const QImage imagen = reporte::generar_reporte_imagen(
        reporte_salida_qt::nombre_negocio(db_), periodo_texto(), datos.para_el_reporte(),
        db_.productos_mas_vendidos(d, h, 10), db_.productos_stock_bajo(),
        db_.productos_por_vencer(reportes_qt::DIAS_POR_VENCER),
        {.menos_vendidos = db_.productos_menos_vendidos(d, h, 10),
         .faltantes_caja = db_.listar_faltantes_caja(d, h),
         .logo_path = reporte_salida_qt::logo_del_reporte(db_),
         .ganancia_diaria = db_.ganancia_por_dia(d, h)});
    reporte_salida_qt::mostrar_reporte(this, db_, imagen,
                                       QStringLiteral("reporte_%1.pdf").arg(reporte_salida_qt::sello_de_tiempo()));
}

// Needs no balance record, so the sales history can still be exported when the stored opening cash
// is unreadable. A switched-off filter passes no limits.
void TabReportes::exportar_ventas() {
    const auto [d, h] = ui.filtro->rango();
    const QImage imagen = reporte::generar_historial_ventas_imagen(reporte_salida_qt::nombre_negocio(db_), periodo_texto(),
                                                                   db_.historial_ventas(d, h), 1150,
                                                                   reporte_salida_qt::logo_del_reporte(db_));
    reporte_salida_qt::mostrar_reporte(this, db_, imagen,
                                       QStringLiteral("historial_ventas_%1.pdf").arg(reporte_salida_qt::sello_de_tiempo()));
}
