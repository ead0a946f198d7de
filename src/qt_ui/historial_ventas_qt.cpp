/*
 * Lists past sales in a table, filters them by date, type and text, and opens a ticket, an invoice
 * or an exported report from them. The date range is applied by the store query, whose rows are
 * kept in leidas_; type and text are then applied in memory on that copy. The flag releer_ ties
 * the two together: refrescar() raises it, filtrar() leaves it alone, and buscar() reads the store
 * when it is up. Ticket and invoice look the chosen sale up again by id, while the export and the
 * footer work on rows already loaded.
 */
#include "qt_ui/historial_ventas_qt.h"

#include "documents/reporte.h"
#include "qt_ui/cobros_qt.h"
#include "qt_ui/dialogos_qt.h"
#include "qt_ui/estilos_qt.h"
#include "qt_ui/historiales_qt.h"
#include "qt_ui/marco_qt.h"
#include "qt_ui/pantalla_qt.h"
#include "qt_ui/reporte_salida_qt.h"
#include "qt_ui/ticket_qt.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using tablas_qt::campo;

namespace historial_ventas_qt {

namespace {
// The tipo_venta that counts as a prescription sale; any other stored value, an empty one
// included, falls on the side without prescription.
const QString CON_RECETA = QStringLiteral("CON_RECETA");

void exportar_al_reporte(QWidget* padre, Database& db, const QString& filtro, const Filas& ventas) {
    const QImage imagen = reporte::generar_historial_ventas_imagen(reporte_salida_qt::nombre_negocio(db), filtro, ventas,
                                                                   1150, reporte_salida_qt::logo_del_reporte(db));
    reporte_salida_qt::mostrar_reporte(padre, db, imagen,
                                       QStringLiteral("historial_ventas_%1.pdf").arg(reporte_salida_qt::sello_de_tiempo()));
}
}  // namespace

// Expects texto already trimmed and in lower case, as buscar() passes it, because only the stored
// side is lowered here. The tipo is compared with FILTROS_TIPO by position, so reordering that
// list changes what each choice does; a value that is neither entry 1 nor 2 lets both kinds
// through.
bool pasa_el_filtro(const Fila& venta, const QString& tipo, const QString& texto) {
    const bool con_receta = venta.texto(QStringLiteral("tipo_venta")) == CON_RECETA;
    if (tipo == FILTROS_TIPO[1] && !con_receta) return false;
    if (tipo == FILTROS_TIPO[2] && con_receta) return false;
    if (texto.isEmpty()) return true;
    // The number is matched in its six-digit form, as the table shows it: sale 42 is "000042", so
    // both "42" and "0000" find it.
    return QStringLiteral("%1").arg(venta.entero(QStringLiteral("id")), 6, 10, QLatin1Char('0')).contains(texto) ||
           venta.texto(QStringLiteral("cliente")).toLower().contains(texto) ||
           venta.texto(QStringLiteral("empleado_usuario")).toLower().contains(texto);
}

// Returns a reference to the stored function, so assigning to the result replaces what exportar()
// runs from then on. Until that happens it is exportar_al_reporte.
ExportarHistorial& exportar_historial() {
    static ExportarHistorial exportar = exportar_al_reporte;
    return exportar;
}

void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("tickets"),
                      [](const ContextoPantalla& c) { return pantallas_qt::pagina_de(new TabHistorial(c)); });
}

}  // namespace historial_ventas_qt

namespace {

// Yields formatted text, which would sort as text ("100" before "20"); the money columns therefore
// also give an ordenar that returns the bare number.
tablas_qt::Valor monto(std::function<double(const Fila&)> valor) {
    return [valor](const Fila& f) { return QVariant(utilidades::formatear_moneda(valor(f))); };
}
// Total minus cost, negative when the sale cost more than it brought in: 150 against 90 gives 60.
double ganancia(const Fila& f) { return f.real(QStringLiteral("total")) - f.real(QStringLiteral("costo_total")); }
double total(const Fila& f) { return f.real(QStringLiteral("total")); }
double costo(const Fila& f) { return f.real(QStringLiteral("costo_total")); }

// The stored text, or "-" when there is none.
tablas_qt::Valor o_guion(const QString& columna) {
    return [columna](const Fila& f) {
        const QString t = f.texto(columna);
        return QVariant(t.isEmpty() ? QStringLiteral("-") : t);
    };
}

}  // namespace

TabHistorial::TabHistorial(const ContextoPantalla& contexto)
    : PantallaTabla(contexto), nombre_farmacia_getter_(contexto.nombre_farmacia_getter) {
    titulo = QStringLiteral("🧾 Tickets y facturas");
    ayuda_busqueda = QStringLiteral("por número de venta, cliente o quién atendió");

    // The second row exists before armar() lists for the first time.
    tipo = new QComboBox(this);
    // Filling the box selects its first entry, FILTROS_TIPO[0], which buscar() takes as no type
    // filter.
    tipo->addItems(historial_ventas_qt::FILTROS_TIPO);
    filtrar_fecha = new QCheckBox(QStringLiteral("Filtrar por fecha"), this);
    const QDate hoy = reloj::hoy();
    auto fecha = [this](const QDate& d) {
        auto* e = new QDateEdit(d, this);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return e;
    };
    // The dates start as the last month but narrow nothing until filtrar_fecha is ticked.
    // addMonths() stays inside the shorter month, so 31 March gives the last day of February.
    desde = fecha(hoy.addMonths(-1));
    hasta = fecha(hoy);
    boton_ver_todo = marco_qt::boton_neutro(QStringLiteral("Ver todo"), [this] { ver_todo(); });
    boton_ver_todo->setParent(this);
    // Has to run after the filter widgets are created and before busqueda is used below.
    armar();

    auto* fila = new QHBoxLayout;
    fila->addWidget(marco_qt::etiqueta(QStringLiteral("Tipo:"), QStringLiteral("etiqueta"), this));
    fila->addWidget(tipo);
    fila->addSpacing(12);
    fila->addWidget(filtrar_fecha);
    fila->addWidget(marco_qt::etiqueta(QStringLiteral("Desde:"), QStringLiteral("etiqueta"), this));
    fila->addWidget(desde);
    fila->addWidget(marco_qt::etiqueta(QStringLiteral("Hasta:"), QStringLiteral("etiqueta"), this));
    fila->addWidget(hasta);
    fila->addWidget(boton_ver_todo);
    fila->addStretch(1);
    pantalla_qt::segundo_renglon(this, fila);

    // A keystroke filters the rows in hand; only a showing and the dates read the store again.
    disconnect(busqueda, &QLineEdit::textChanged, this, nullptr);
    connect(busqueda, &QLineEdit::textChanged, this, dialogos_qt::protegido(this, [this] { filtrar(); }));
    connect(tipo, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { filtrar(); }));
    connect(filtrar_fecha, &QCheckBox::toggled, this, dialogos_qt::protegido(this, [this] { refrescar(); }));
    connect(desde, &QDateEdit::dateChanged, this, dialogos_qt::protegido(this, [this] { al_cambiar_fecha(); }));
    connect(hasta, &QDateEdit::dateChanged, this, dialogos_qt::protegido(this, [this] { al_cambiar_fecha(); }));
}

// The number is drawn padded to six digits but sorted by its integer value, so that 1000000 comes
// after 999999 and not before it.
QList<Columna> TabHistorial::columnas() {
    return {
        {.etiqueta = QStringLiteral("No."),
         .dibujar = [](const Fila& f) { return QVariant(QStringLiteral("%1").arg(f.entero(QStringLiteral("id")), 6, 10, QLatin1Char('0'))); },
         .ancho = 70, .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("id"))); }, .centrada = true},
        {.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 150, .centrada = true},
        {.etiqueta = QStringLiteral("Cliente"), .dibujar = o_guion(QStringLiteral("cliente")), .ancho = 150},
        {.etiqueta = QStringLiteral("Atendió"), .dibujar = o_guion(QStringLiteral("empleado_usuario")), .ancho = 110},
        {.etiqueta = QStringLiteral("Pago"), .dibujar = o_guion(QStringLiteral("metodo_pago")), .ancho = 100, .centrada = true},
        {.etiqueta = QStringLiteral("Tipo"),
         .dibujar = [](const Fila& f) {
             // A sale type missing from TIPO_TEXTO shows as "-".
             return QVariant(historiales_qt::TIPO_TEXTO.value(f.texto(QStringLiteral("tipo_venta")), QStringLiteral("-")));
         },
         .ancho = 100, .centrada = true},
        {.etiqueta = QStringLiteral("Total"), .dibujar = monto(total), .ancho = 90,
         .ordenar = [](const Fila& f) { return QVariant(total(f)); }, .centrada = true},
        {.etiqueta = QStringLiteral("Costo"), .dibujar = monto(costo), .ancho = 90,
         .ordenar = [](const Fila& f) { return QVariant(costo(f)); }, .centrada = true},
        {.etiqueta = QStringLiteral("Ganancia"), .dibujar = monto(ganancia), .ancho = 90,
         .ordenar = [](const Fila& f) { return QVariant(ganancia(f)); }, .centrada = true},
    };
}

// The flag goes up before the base class refreshes, since the listing goes through buscar(), which
// looks at it.
void TabHistorial::refrescar() {
    releer_ = true;
    PantallaTabla::refrescar();
}

// Calls the base version by name: going through this class's refrescar() would raise releer_ and
// query the store on each keystroke.
void TabHistorial::filtrar() { PantallaTabla::refrescar(); }

// Picking a date also turns the date filter on. Just one branch may refresh: setChecked(true)
// fires toggled, which already calls refrescar(), but on a box already ticked it fires nothing.
void TabHistorial::al_cambiar_fecha() {
    if (!filtrar_fecha->isChecked())
        filtrar_fecha->setChecked(true);  // its toggle re-reads the list
    else
        refrescar();
}

// Lifts the date range and leaves type and search text as they are. With the box already clear no
// toggled signal would come, hence the direct refresh.
void TabHistorial::ver_todo() {
    if (filtrar_fecha->isChecked())
        filtrar_fecha->setChecked(false);
    else
        refrescar();
}

Filas TabHistorial::buscar(const QString& texto) {
    if (releer_) {
        std::optional<QString> inicio, fin;
        if (filtrar_fecha && filtrar_fecha->isChecked()) {
            inicio = desde->date().toString(QStringLiteral("yyyy-MM-dd"));
            fin = hasta->date().toString(QStringLiteral("yyyy-MM-dd"));
        }
        // Both bounds stay empty when the date filter is off, which asks for the whole history.
        leidas_ = db.historial_ventas(inicio, fin);
        ++lecturas_;
        // Cleared only once the query has returned; if it throws, the flag stays up and the next
        // listing tries again.
        releer_ = false;
    }
    const QString t = texto.trimmed().toLower();
    const QString elegido = tipo ? tipo->currentText() : historial_ventas_qt::FILTROS_TIPO[0];
    // With no text and the first type chosen, every row would pass, so the loop is skipped.
    if (t.isEmpty() && elegido == historial_ventas_qt::FILTROS_TIPO[0]) return leidas_;
    Filas filas;
    for (const Fila& v : leidas_)
        if (historial_ventas_qt::pasa_el_filtro(v, elegido, t)) filas.append(v);
    return filas;
}

void TabHistorial::poner_botones(QHBoxLayout* b) {
    const QString gris = QStringLiteral("#333333");
    boton_ticket = boton(QStringLiteral("Ver / Reimprimir ticket"), estilos_qt::FONDO_ALT, [this] { reimprimir(); }, gris);
    boton_factura = boton(QStringLiteral("🧾 Generar factura"), estilos_qt::PRIMARIO, [this] { facturar(); });
    boton_exportar = boton(QStringLiteral("📄 Exportar"), estilos_qt::FONDO_ALT, [this] { exportar(); }, gris);
    b->addWidget(boton_ticket);
    b->addWidget(boton_factura);
    b->addWidget(boton_exportar);
}

// Adds up the rows it is handed, so the figures follow the filter. Two sales of 100 and 50 with
// costs of 60 and 30 give a total of 150 and a profit of 60.
QString TabHistorial::texto_pie(const Filas& filas) {
    if (filas.isEmpty()) return QStringLiteral("Sin ventas en este filtro.");
    double suma = 0.0, utilidad = 0.0;
    for (const Fila& f : filas) {
        suma += total(f);
        utilidad += ganancia(f);
    }
    return QStringLiteral("%1 venta(s)   ·   Total: %2   ·   Ganancia: %3")
        .arg(filas.size())
        .arg(utilidades::formatear_moneda(suma), utilidades::formatear_moneda(utilidad));
}

void TabHistorial::al_doble_clic() { dialogos_qt::a_salvo(this, [this] { reimprimir(); }); }

// Hands back the row as the table holds it, or nothing after telling the user to pick one. It does
// not query the store, so callers must look the sale up by id before acting on it.
std::optional<Fila> TabHistorial::venta_elegida_releida() {
    const std::optional<Fila> elegida = fila_elegida();
    if (!elegida) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona una venta primero."), this);
        return std::nullopt;
    }
    return elegida;
}

void TabHistorial::reimprimir() {
    const std::optional<Fila> elegida = venta_elegida_releida();
    if (!elegida) return;
    // The sale may have gone since the list was read, so the ticket is built from this fresh copy
    // and not from the table row. When it is missing, refrescar() takes the stale row off the
    // list.
    const VentaConDetalle v = db.obtener_venta(elegida->entero(QStringLiteral("id")));
    if (!v.venta) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Esa venta ya no existe."), this);
        refrescar();
        return;
    }
    DialogoTicket ticket(this, db, *v.venta, v.detalle);
    ticket.exec();
}

void TabHistorial::facturar() {
    const std::optional<Fila> elegida = venta_elegida_releida();
    if (!elegida) return;
    const qint64 id = elegida->entero(QStringLiteral("id"));
    // Checks only that the sale still exists; the invoice dialog receives the id, not the data
    // read here.
    if (!db.obtener_venta(id).venta) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Esa venta ya no existe."), this);
        refrescar();
        return;
    }
    DialogoGenerarFactura factura(this, db, id, empleado_getter);
    factura.exec();
}

QString TabHistorial::texto_del_filtro() const {
    const QString periodo = filtrar_fecha->isChecked()
                                ? QStringLiteral("Del %1 al %2")
                                      .arg(desde->date().toString(QStringLiteral("yyyy-MM-dd")),
                                           hasta->date().toString(QStringLiteral("yyyy-MM-dd")))
                                : QStringLiteral("Todo el historial");
    QString linea = QStringLiteral("%1  |  Tipo: %2").arg(periodo, tipo->currentText());
    const QString buscado = busqueda->text().trimmed();
    // The typed text is filled into its own small pattern and then appended, so a "%1" typed by
    // the user is not taken as a placeholder.
    if (!buscado.isEmpty()) linea += QStringLiteral("  |  Búsqueda: \"%1\"").arg(buscado);
    return linea;
}

// Walks the proxy, not the model, so the export keeps the order the user sorted by. Each proxy row
// must be mapped to its source row first: after sorting, row 0 on screen may be row 5 in the
// model.
Filas TabHistorial::filas_en_pantalla() const {
    Filas filas;
    filas.reserve(proxy->rowCount());
    for (int r = 0; r < proxy->rowCount(); ++r)
        if (auto f = modelo->fila(proxy->mapToSource(proxy->index(r, 0)).row())) filas.append(*f);
    return filas;
}

void TabHistorial::exportar() { historial_ventas_qt::exportar_historial()(this, db, texto_del_filtro(), filas_en_pantalla()); }
