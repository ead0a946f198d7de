/*
 * Takes the number of a charged ticket, lets the user choose how many units of its products to
 * give back, and hands the finished list to the store to be recorded. A search loads the sale,
 * works out what can still be returned for each product key and starts an empty return. Adding or
 * removing a line builds a candidate list, has the store price it, and only then replaces the
 * current one, so the lines and their refund move as a pair. The lower table and the total are
 * painted from that refund. Nothing can be added or registered until a sale is loaded.
 */
#include "qt_ui/mostrador/devoluciones_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using tablas_qt::campo;
using utilidades::formato_numero;

namespace devoluciones_qt {

// Has three outcomes: "#000042" gives 42, "12a" gives es_numero false, and a row of twenty nines
// gives es_numero true with no venta_id because it does not fit in 64 bits. Test es_numero first,
// since venta_id is empty in both of the last two cases.
TicketLeido leer_ticket(const QString& texto) {
    QString t = texto.trimmed();
    qsizetype i = 0;
    while (i < t.size() && t.at(i) == QLatin1Char('#')) ++i;
    while (i < t.size() && t.at(i) == QLatin1Char('0')) ++i;
    t = t.mid(i);
    // Also reached by "#" or "000". buscar() then looks up sale 0 instead of complaining that the
    // field holds no number.
    if (t.isEmpty()) return {.es_numero = true, .venta_id = 0};
    // The sign is looked for after the stripping, so "#-7" reads as -7. A lone "-" has no digit
    // behind it and counts as no number.
    const qsizetype cifras_desde = (t.at(0) == QLatin1Char('-') || t.at(0) == QLatin1Char('+')) ? 1 : 0;
    if (cifras_desde == t.size()) return {};
    // Once this loop has passed only ASCII digits, the one way left for toLongLong() to fail is a
    // value out of range, which is what lets a false cabe below mean "a number, but too big".
    for (qsizetype k = cifras_desde; k < t.size(); ++k)
        if (t.at(k) < QLatin1Char('0') || t.at(k) > QLatin1Char('9')) return {};
    bool cabe = false;
    const qint64 n = t.toLongLong(&cabe);
    if (!cabe) return {.es_numero = true};
    return {.es_numero = true, .venta_id = n};
}

}  // namespace devoluciones_qt

namespace {

const QString COL_PRODUCTO = QStringLiteral("producto_id");
const QString COL_NOMBRE = QStringLiteral("nombre");

// Sort key that ignores case. The column name is captured by value because the returned function
// outlives this call inside the column definition.
tablas_qt::Valor minusculas(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.texto(columna).toLower()); };
}

// The keys must match those buscar() puts in each row. "vendido", "devuelto" and "disponible" are
// worked out there and are not cells of the sale's own lines.
QList<Columna> columnas_venta() {
    return {
        {.etiqueta = QStringLiteral("Producto"), .dibujar = campo(COL_NOMBRE), .ancho = 300,
         .ordenar = minusculas(COL_NOMBRE)},
        {.etiqueta = QStringLiteral("Vendido"), .dibujar = campo(QStringLiteral("vendido")), .ancho = 120,
         .centrada = true},
        {.etiqueta = QStringLiteral("Ya devuelto"), .dibujar = campo(QStringLiteral("devuelto")), .ancho = 140,
         .centrada = true},
        {.etiqueta = QStringLiteral("Disponible"), .dibujar = campo(QStringLiteral("disponible")), .ancho = 140,
         .centrada = true},
    };
}

// The subtotal is drawn as text but ordered by its number; as text, "$100.00" would come before
// "$20.00".
QList<Columna> columnas_devolucion() {
    return {
        {.etiqueta = QStringLiteral("Producto"), .dibujar = campo(COL_NOMBRE), .ancho = 340,
         .ordenar = minusculas(COL_NOMBRE)},
        {.etiqueta = QStringLiteral("Cantidad"), .dibujar = campo(QStringLiteral("cantidad")), .ancho = 140,
         .centrada = true},
        {.etiqueta = QStringLiteral("Subtotal"),
         .dibujar = [](const Fila& f) { return QVariant(QStringLiteral("$") + formato_numero(f.real(QStringLiteral("subtotal")))); },
         .ancho = 160, .ordenar = [](const Fila& f) { return QVariant(f.real(QStringLiteral("subtotal"))); },
         .centrada = true},
    };
}

// Pads with zeros and never cuts: 42 becomes 000042, and 1234567 stays whole.
QString seis_cifras(qint64 n) { return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')); }

}  // namespace

// Builds the rows from top to bottom. The plain fields are created without a parent and get one
// from Qt when their row joins the dialog's layout; the two models sit in no layout, so they are
// given the dialog as parent directly.
DialogoDevolucion::DialogoDevolucion(QWidget* padre, Database& db, EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), empleado_getter_(std::move(empleado_getter)) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("↩"), .titulo = QStringLiteral("Devolución"), .ancho_minimo = 760});
    const QString gris = QStringLiteral("#333333");

    auto* fila_ticket = new QHBoxLayout;
    fila_ticket->addWidget(marco_qt::etiqueta(QStringLiteral("No. de ticket:"), QStringLiteral("etiqueta")));
    ui.ticket = new QLineEdit;
    ui.ticket->setMaximumWidth(160);
    fila_ticket->addWidget(ui.ticket);
    ui.buscar = marco_qt::boton(QStringLiteral("Buscar"), estilos_qt::PRIMARIO, [this] { buscar(); });
    fila_ticket->addWidget(ui.buscar);
    fila_ticket->addStretch(1);
    cuerpo->addLayout(fila_ticket);
    connect(ui.ticket, &QLineEdit::returnPressed, this, dialogos_qt::protegido(this, [this] { buscar(); }));

    ui.info = marco_qt::etiqueta(QStringLiteral("Busca un ticket para ver sus productos."), QStringLiteral("ayuda"));
    cuerpo->addWidget(ui.info);

    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Productos de la venta:"), QStringLiteral("etiqueta")));
    modelo_venta = new ModeloTabla(columnas_venta(), {}, nullptr, nullptr, this);
    // The proxy is kept beside the view because agregar() needs view, proxy and model together to
    // get from the selected row to its data, whatever the sort order.
    std::tie(ui.tabla_venta, proxy_venta_) = tablas_qt::armar_tabla(modelo_venta);
    ui.tabla_venta->setMinimumHeight(160);
    ui.tabla_venta->setMaximumHeight(180);
    cuerpo->addWidget(ui.tabla_venta);

    auto* fila_cantidad = new QHBoxLayout;
    fila_cantidad->addWidget(marco_qt::etiqueta(QStringLiteral("Cantidad a devolver:"), QStringLiteral("etiqueta")));
    ui.cantidad = new QSpinBox;
    // The minimum of 1 keeps zero and negative quantities away from agregar(). The maximum is only
    // a bound for the control; the real limit is the availability check made there.
    ui.cantidad->setRange(1, 1000000);
    ui.cantidad->setValue(1);
    fila_cantidad->addWidget(ui.cantidad);
    ui.agregar = marco_qt::boton(QStringLiteral("Agregar a la devolución"), estilos_qt::FONDO_ALT, [this] { agregar(); },
                                 {.color_texto = gris});
    ui.quitar = marco_qt::boton(QStringLiteral("Quitar de la devolución"), estilos_qt::FONDO_ALT, [this] { quitar(); },
                                {.color_texto = gris});
    fila_cantidad->addWidget(ui.agregar);
    fila_cantidad->addWidget(ui.quitar);
    fila_cantidad->addStretch(1);
    cuerpo->addLayout(fila_cantidad);

    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Devolución en curso:"), QStringLiteral("etiqueta")));
    modelo_devolucion = new ModeloTabla(columnas_devolucion(), {}, nullptr, nullptr, this);
    std::tie(ui.tabla_devolucion, proxy_devolucion_) = tablas_qt::armar_tabla(modelo_devolucion);
    ui.tabla_devolucion->setMinimumHeight(130);
    ui.tabla_devolucion->setMaximumHeight(150);
    cuerpo->addWidget(ui.tabla_devolucion);

    auto* fila_motivo = new QHBoxLayout;
    fila_motivo->addWidget(marco_qt::etiqueta(QStringLiteral("Motivo *:"), QStringLiteral("etiqueta")));
    ui.motivo = new QLineEdit;
    fila_motivo->addWidget(ui.motivo, 1);
    cuerpo->addLayout(fila_motivo);

    auto* pie = new QHBoxLayout;
    ui.total = marco_qt::etiqueta(QStringLiteral("Total a reembolsar: $0.00"));
    ui.total->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt;").arg(estilos_qt::PT_MEDIANA));
    pie->addWidget(ui.total);
    pie->addStretch(1);
    ui.registrar = marco_qt::boton(QStringLiteral("Registrar devolución"), estilos_qt::PELIGRO, [this] { registrar(); });
    ui.cancelar = marco_qt::boton(QStringLiteral("Cancelar"), estilos_qt::FONDO_ALT, [this] { reject(); },
                                  {.color_texto = gris});
    pie->addWidget(ui.registrar);
    pie->addWidget(ui.cancelar);
    cuerpo->addSpacing(8);
    cuerpo->addLayout(pie);

    // Enter in the ticket field searches; it must not press a default button of the dialog.
    for (QPushButton* b : {ui.buscar, ui.agregar, ui.quitar, ui.registrar, ui.cancelar}) {
        // Push buttons inside a QDialog are autoDefault from the start, and such a button can
        // become the default one, so both flags are cleared.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    ui.ticket->setFocus();
}

// Drops the sale together with everything derived from it, so agregar() and registrar() stop at
// their first check and no limit of the earlier ticket lingers. The refund is emptied before the
// repaint because pintar_devolucion() reads it. The text in ui.info is left to the caller.
void DialogoDevolucion::olvidar_venta() {
    venta_.reset();
    disponibles_.clear();
    modelo_venta->poner({});
    renglones_.clear();
    reembolso_ = {};
    pintar_devolucion();
}

// Text that is no number leaves the loaded ticket and its return untouched, while a number without
// a sale clears both. A ticket that is found replaces everything, so searching the same one again
// also discards the return in progress.
void DialogoDevolucion::buscar() {
    const devoluciones_qt::TicketLeido leido = devoluciones_qt::leer_ticket(ui.ticket->text());
    if (!leido.es_numero) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("El número de ticket debe ser un número."), this);
        return;
    }
    // A number too big to be an id is not sent to the store; it gets an empty result and ends in
    // the same "not found" branch as an unknown ticket.
    const VentaConDetalle v = leido.venta_id ? db_.obtener_venta(*leido.venta_id) : VentaConDetalle{};
    if (!v.venta) {
        olvidar_venta();
        ui.info->setText(QStringLiteral("No existe ningún ticket con ese número."));
        return;
    }
    // venta_id surely has a value here: without one, v.venta is empty and the branch above has
    // returned.
    const QMap<ClaveDevolucion, qint64> devueltas = db_.devueltas_por_renglon(*leido.venta_id);

    // One row per product id, and one per name of the lines without product (each service is refunded
    // at its own price), in first-line order.
    QList<ClaveDevolucion> orden;
    // QMap iterates by key, not by insertion, which is why the order of first appearance is kept
    // apart in orden.
    QMap<ClaveDevolucion, Fila> grupos;
    for (const Fila& linea : v.detalle) {
        const std::optional<qint64> id = linea.entero_opt(COL_PRODUCTO);
        // agregar() builds its keys with the same function and devueltas uses the same key type,
        // so sold, returned and available units all meet under one key.
        const ClaveDevolucion clave = clave_devolucion(id, linea.texto(QStringLiteral("nombre_producto")));
        auto g = grupos.find(clave);
        // The first line of a group supplies its name and unit price; later lines with the same
        // key add only their quantity. Two lines of one product with 2 and 3 units become one row
        // with "vendido" 5.
        if (g == grupos.end()) {
            orden.append(clave);
            // A line without product keeps a null id rather than 0, so agregar() can tell it from
            // a real product when it rebuilds the key from the row.
            Fila nuevo({COL_PRODUCTO, COL_NOMBRE, QStringLiteral("precio_unitario"), QStringLiteral("vendido")},
                       {id ? QVariant(static_cast<qlonglong>(*id)) : QVariant(), linea.texto(QStringLiteral("nombre_producto")),
                        linea.real(QStringLiteral("precio_unitario")), qlonglong(0)});
            g = grupos.insert(clave, nuevo);
        }
        g->set(QStringLiteral("vendido"), g->entero(QStringLiteral("vendido")) + linea.entero(QStringLiteral("cantidad")));
    }
    Filas filas;
    disponibles_.clear();
    for (const ClaveDevolucion& clave : orden) {
        Fila f = grupos.value(clave);
        const qint64 vendido = f.entero(QStringLiteral("vendido"));
        const qint64 devuelto = devueltas.value(clave, 0);
        // 5 sold and 2 returned leave 3. If the returned units exceed the sold ones, the result
        // stops at 0 instead of going negative.
        const qint64 disponible = std::max<qint64>(0, vendido - devuelto);
        f.set(QStringLiteral("devuelto"), devuelto);
        f.set(QStringLiteral("disponible"), disponible);
        // This amount does not shrink as lines are added to the return in progress; agregar()
        // subtracts those itself on each call.
        disponibles_.insert(clave, {f.texto(COL_NOMBRE), f.real(QStringLiteral("precio_unitario")), disponible});
        filas.append(f);
    }
    venta_ = v.venta;
    modelo_venta->poner(filas);
    // Lines gathered before this search cannot carry over, because their prices and limits came
    // from the sale loaded then.
    renglones_.clear();
    reembolso_ = {};
    pintar_devolucion();
    ui.info->setText(QStringLiteral("Ticket #%1  ·  %2  ·  total $%3")
                         .arg(seis_cifras(venta_->entero(QStringLiteral("id"))), venta_->texto(QStringLiteral("fecha")),
                              formato_numero(venta_->real(QStringLiteral("total")))));
}

// Checks first, then prices, then commits: a missing sale, a missing selection or too large a
// quantity returns before any member is changed.
void DialogoDevolucion::agregar() {
    if (!venta_) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Busca un ticket primero."), this);
        return;
    }
    const std::optional<Fila> elegida = tablas_qt::fila_elegida(ui.tabla_venta, proxy_venta_, modelo_venta);
    if (!elegida) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona un producto de la venta."), this);
        return;
    }
    const std::optional<qint64> id = elegida->entero_opt(COL_PRODUCTO);
    const ClaveDevolucion clave = clave_devolucion(id, elegida->texto(COL_NOMBRE));
    // A key absent from the map yields a default Disponible with 0 units, so the check below
    // refuses whatever quantity was asked for.
    const Disponible d = disponibles_.value(clave);
    const qint64 q = ui.cantidad->value();
    // One product may be added several times, each time as its own line, so what the return
    // already holds is summed first. With 5 available and lines of 2 and 1, ya is 3: asking for 2
    // more passes, and asking for 3 is refused with "2" in the message.
    qint64 ya = 0;
    for (const RenglonDevolucion& r : renglones_)
        if (clave_devolucion(r.producto_id, r.nombre_producto) == clave) ya += r.cantidad;
    if (q + ya > d.disponible) {
        dialogos_qt::showerror(QStringLiteral("Error"),
                               QStringLiteral("Solo puedes devolver %1 unidades más de '%2'.").arg(d.disponible - ya).arg(d.nombre),
                               this);
        return;
    }
    // The new line goes into a copy. If the pricing call throws, renglones_ and reembolso_ both
    // keep their earlier values and still match each other.
    QList<RenglonDevolucion> con_la_nueva = renglones_;
    con_la_nueva.append({.producto_id = id, .nombre_producto = d.nombre, .cantidad = q, .precio_unitario = d.precio_unitario});
    // Priced by the store's own rule, so the table and total are what the drawer will pay out.
    reembolso_ = db_.vista_previa_devolucion(venta_->entero(QStringLiteral("id")), con_la_nueva);
    renglones_ = con_la_nueva;
    // Back to 1 so the next product does not inherit this quantity.
    ui.cantidad->setValue(1);
    pintar_devolucion();
}

// Takes out a whole line, never part of its quantity. venta_ is not tested because the lower table
// gets rows only through agregar(), which needs a sale.
void DialogoDevolucion::quitar() {
    const std::optional<Fila> elegida =
        tablas_qt::fila_elegida(ui.tabla_devolucion, proxy_devolucion_, modelo_devolucion);
    if (!elegida) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona un producto de la devolución."), this);
        return;
    }
    QList<RenglonDevolucion> sin_ella = renglones_;
    // "indice" was counted over reembolso_.renglones but is applied to the lines kept here. That
    // holds only while the store's preview returns one line for each line given, in the same
    // order.
    sin_ella.removeAt(elegida->entero(QStringLiteral("indice")));
    // An emptied return gets a default refund directly, without asking the store to price an empty
    // list.
    reembolso_ = sin_ella.isEmpty() ? ReembolsoDevolucion{}
                                    : db_.vista_previa_devolucion(venta_->entero(QStringLiteral("id")), sin_ella);
    renglones_ = sin_ella;
    pintar_devolucion();
}

// Paints whatever reembolso_ holds, so callers must update it first. The subtotals come from the
// store's pricing, not from quantity times unit price worked out here.
void DialogoDevolucion::pintar_devolucion() {
    Filas filas;
    for (qsizetype i = 0; i < reembolso_.renglones.size(); ++i) {
        const RenglonDevolucion& r = reembolso_.renglones[i];
        // "indice" has no column of its own; it travels in the row so quitar() can find the line
        // even when the table is sorted another way.
        filas.append(Fila({QStringLiteral("indice"), COL_NOMBRE, QStringLiteral("cantidad"), QStringLiteral("subtotal")},
                          {qlonglong(i), r.nombre_producto, r.cantidad, r.subtotal}));
    }
    modelo_devolucion->poner(filas);
    ui.total->setText(QStringLiteral("Total a reembolsar: $%1").arg(formato_numero(reembolso_.monto_total)));
}

// Asks up to two questions and then writes once. A "no" to either, or a validation error from the
// store, leaves the dialog open with its lines intact, so the user can correct something and try
// again.
void DialogoDevolucion::registrar() {
    if (!venta_) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Busca un ticket primero."), this);
        return;
    }
    if (renglones_.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Devolución vacía"),
                              QStringLiteral("Agrega al menos un producto a la devolución."), this);
        return;
    }
    const qint64 venta_id = venta_->entero(QStringLiteral("id"));
    QString pregunta = QStringLiteral("Ticket #%1\n").arg(seis_cifras(venta_id));
    for (const RenglonDevolucion& r : renglones_)
        pregunta += QStringLiteral("  %1 x%2\n").arg(r.nombre_producto).arg(r.cantidad);
    pregunta += QStringLiteral("\nTotal a reembolsar: $%1\n\n¿Confirmar la devolución?").arg(formato_numero(reembolso_.monto_total));
    // The refund leaves the drawer as cash: more than it should hold is asked about first.
    if (const auto turno = db_.turno_abierto()) {
        // The expected cash can be negative; the message then puts the sign before the currency
        // symbol, as in -$12.50.
        const double en_caja = db_.calcular_corte_caja(turno->entero(QStringLiteral("id"))).monto_esperado;
        // Half a cent of slack absorbs floating-point noise: with 100.00 expected, a refund that
        // sums to 100.0000001 raises no question, while 100.01 does. With no open shift there is
        // no amount to compare, and this question is skipped.
        if (reembolso_.monto_total > en_caja + 0.005 &&
            !dialogos_qt::askyesno(QStringLiteral("No alcanza el efectivo"),
                                   QStringLiteral("El reembolso de $%1 es mayor que el efectivo que debería haber en caja "
                                                  "(%2$%3).\n\n¿Registrar la devolución de todos modos?")
                                       .arg(formato_numero(reembolso_.monto_total), en_caja < 0 ? QStringLiteral("-") : QString(),
                                            formato_numero(std::fabs(en_caja))),
                                   this))
            return;
    }
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar devolución"), pregunta, this)) return;
    qint64 devolucion_id = 0;
    try {
        // The dialog does not check the reason itself. A refusal by the store arrives as
        // ErrorValidacion and its text is shown; other exceptions are not caught here and leave
        // registrada_ false.
        devolucion_id = db_.registrar_devolucion(venta_id, renglones_, ui.motivo->text().trimmed(), usuario_de(empleado_getter_));
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    }
    // Set before the record is read back and the message shown, so the return counts as registered
    // even if one of those steps throws.
    registrada_ = true;
    const std::optional<Fila> guardada = db_.obtener_devolucion(devolucion_id);
    // Announces the stored amount; the preview stands in only when the record cannot be read back.
    const double monto = guardada ? guardada->real(QStringLiteral("monto_total")) : reembolso_.monto_total;
    dialogos_qt::showinfo(QStringLiteral("Devolución registrada"),
                          QStringLiteral("Se reembolsaron $%1.").arg(formato_numero(monto)), this);
    accept();
}
