/*
 * Builds three back-office screens: the one that records cash and stock movements, the book of
 * dispensed controlled drugs, and the audit log. The movements screen writes: each form is
 * checked, confirmed with the user and handed to the store, and then what is shown is read again
 * from the store. The other two only read. They share a base that joins a date range and a search
 * text into one call to `leer`, which serves the table with a row cap and the exported report
 * without it. Their constructors call `armar` first and only then place the date filter and adjust
 * the footer.
 */
#include "qt_ui/documentos/administracion_qt.h"

#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/filtro_fechas_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "documents/reporte.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

using namespace estilos_qt;
using tablas_qt::campo;

namespace administracion_qt {

// Any text other than ENTRADA takes the SALIDA colour. The sheet is replaced whole on each call,
// so nothing else may keep a style of its own on this combo.
void _pintar_combo(QComboBox* combo) {
    const QString color = combo->currentText() == QStringLiteral("ENTRADA") ? COLOR_ENTRADA : COLOR_SALIDA;
    combo->setStyleSheet(QStringLiteral("QComboBox { color: %1; font-weight: bold; }").arg(color));
}

// Makes the screens known under their keys. The factories capture nothing and get the context when
// a page is built, so registering creates no widget. The movements screen gets no stock callback
// here, which is why `registrar_inventario` tests it before calling.
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(
        QStringLiteral("movimientos"),
        [](const ContextoPantalla& c) { return pantallas_qt::pagina_de(new TabMovimientos(c)); },
        {.tras_la_venta = true});
    registro.pantalla(
        QStringLiteral("controlados"),
        [](const ContextoPantalla& c) { return pantallas_qt::pagina_de(new TabControlados(c)); },
        {.tras_la_venta = true});
    registro.pantalla(QStringLiteral("auditoria"),
                      [](const ContextoPantalla& c) { return pantallas_qt::pagina_de(new TabAuditoria(c)); });
}

}  // namespace administracion_qt

namespace {

using administracion_qt::COLOR_ENTRADA;
using administracion_qt::COLOR_SALIDA;

// Has the optional return type that a column's `color` takes, but always gives a colour: a row
// whose type is not ENTRADA is painted as SALIDA.
std::optional<QString> color_del_tipo(const Fila& f) {
    return f.texto(QStringLiteral("tipo")) == QStringLiteral("ENTRADA") ? COLOR_ENTRADA : COLOR_SALIDA;
}

// Sort key that ignores upper and lower case, so "ana" and "Ana" land together. The column name is
// captured by value because the returned function outlives the argument.
tablas_qt::Valor minusculas(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.texto(columna).toLower()); };
}

QComboBox* combo_de_tipo(QWidget* padre) {
    auto* combo = new QComboBox(padre);
    combo->addItems({QStringLiteral("ENTRADA"), QStringLiteral("SALIDA")});
    // The indexes follow the order of `addItems` above: 0 is ENTRADA, 1 is SALIDA. Changing that
    // order means changing these two lines. These colours are for the entries of the open list,
    // while `_pintar_combo` colours the combo itself.
    combo->setItemData(0, QColor(COLOR_ENTRADA), Qt::ForegroundRole);
    combo->setItemData(1, QColor(COLOR_SALIDA), Qt::ForegroundRole);
    // Painted once by hand because the first entry was already selected before the signal is
    // connected, so no change would announce it.
    administracion_qt::_pintar_combo(combo);
    // The combo is also the context object of the connection, so the captured pointer is never
    // used after the combo is gone.
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [combo] { administracion_qt::_pintar_combo(combo); });
    return combo;
}

QTableView* tabla_de(ModeloTabla* modelo) {
    auto [vista, orden] = tablas_qt::armar_tabla(modelo);
    (void)orden;  // owned by the view
    return vista;
}

}  // namespace

// Lays out two independent halves, cash on the left and stock on the right, each with a form, a
// button and a table. Nothing is loaded here: the tables and the balance are filled by
// `refrescar`.
TabMovimientos::TabMovimientos(const ContextoPantalla& contexto, std::function<void()> on_cambio_inventario)
    : oscuro(contexto.oscuro),
      db_(contexto.db),
      empleado_getter_(contexto.empleado_getter),
      on_cambio_inventario_(std::move(on_cambio_inventario)) {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(marco_qt::etiqueta(QStringLiteral("🔄  Entradas y Salidas"), QStringLiteral("encabezado"), this));
    auto* lados = new QHBoxLayout;
    lados->setContentsMargins(20, 16, 20, 16);
    lados->setSpacing(16);
    raiz->addLayout(lados, 1);

    // Cash side.
    auto* caja = new QGroupBox(QStringLiteral("Movimientos de caja"), this);
    auto* vc = new QVBoxLayout(caja);
    auto* fc = new QFormLayout;
    fc->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    ui.tipo_caja = combo_de_tipo(caja);
    ui.monto = campos_qt::campo_decimal(caja, {.maximo = 10'000'000.0, .prefijo = QStringLiteral("$ ")});
    ui.concepto = new QLineEdit(caja);
    fc->addRow(marco_qt::etiqueta(QStringLiteral("Tipo *"), QStringLiteral("etiqueta")), ui.tipo_caja);
    fc->addRow(marco_qt::etiqueta(QStringLiteral("Monto *"), QStringLiteral("etiqueta")), ui.monto);
    fc->addRow(marco_qt::etiqueta(QStringLiteral("Concepto *"), QStringLiteral("etiqueta")), ui.concepto);
    vc->addLayout(fc);
    ui.registrar_caja = marco_qt::boton(QStringLiteral("Registrar movimiento"), EXITO, [this] { registrar_caja(); });
    vc->addWidget(ui.registrar_caja);
    ui.saldo = marco_qt::etiqueta(QString(), QString(), caja);
    ui.saldo->setWordWrap(true);
    ui.saldo->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt;").arg(PT_MEDIANA));
    vc->addWidget(ui.saldo);
    // The amount is drawn as currency text but sorted by its number; sorted as text, 1000 would
    // come before 200. The type and the amount share `color_del_tipo`, so both cells of a row have
    // the same colour.
    ui.modelo_caja = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 170, .centrada = true},
         {.etiqueta = QStringLiteral("Tipo"), .dibujar = campo(QStringLiteral("tipo")), .ancho = 100, .centrada = true,
          .color = color_del_tipo},
         {.etiqueta = QStringLiteral("Monto"),
          .dibujar = [](const Fila& f) { return QVariant(utilidades::formatear_moneda(f.real(QStringLiteral("monto")))); },
          .ancho = 120, .ordenar = [](const Fila& f) { return QVariant(f.real(QStringLiteral("monto"))); },
          .centrada = true, .color = color_del_tipo},
         {.etiqueta = QStringLiteral("Concepto"), .dibujar = campo(QStringLiteral("concepto")), .ancho = 220,
          .ordenar = minusculas(QStringLiteral("concepto"))},
         {.etiqueta = QStringLiteral("Empleado"), .dibujar = campo(QStringLiteral("empleado_usuario")), .ancho = 140,
          .ordenar = minusculas(QStringLiteral("empleado_usuario")), .centrada = true}},
        {}, nullptr, nullptr, this);
    ui.tabla_caja = tabla_de(ui.modelo_caja);
    vc->addWidget(ui.tabla_caja, 1);
    // Equal halves whatever each side's contents would ask for.
    caja->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lados->addWidget(caja, 1);

    // Stock side.
    auto* inv = new QGroupBox(QStringLiteral("Movimientos de inventario"), this);
    auto* vi = new QVBoxLayout(inv);
    auto* fi = new QFormLayout;
    fi->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* fila_codigo = new QHBoxLayout;
    ui.codigo = new QLineEdit(inv);
    ui.buscar = marco_qt::boton(QStringLiteral("Buscar"), PRIMARIO, [this] { buscar_producto(); });
    fila_codigo->addWidget(ui.codigo, 1);
    fila_codigo->addWidget(ui.buscar);
    fi->addRow(marco_qt::etiqueta(QStringLiteral("Código de producto *"), QStringLiteral("etiqueta")), fila_codigo);
    ui.producto = marco_qt::etiqueta(QStringLiteral("Ningún producto seleccionado."), QStringLiteral("ayuda"), inv);
    ui.producto->setWordWrap(true);
    // A row added without a label spans both columns of the form, which gives the found product's
    // name and stock the full width to wrap in.
    fi->addRow(ui.producto);
    ui.tipo_inventario = combo_de_tipo(inv);
    ui.cantidad = new QSpinBox(inv);
    // Zero is allowed in the box as its "not filled in" state: the form goes back to it after a
    // movement, and `registrar_inventario` refuses it. The sign is never typed; the type combo
    // says whether pieces come in or go out.
    ui.cantidad->setRange(0, 1'000'000);
    ui.motivo = new QLineEdit(inv);
    fi->addRow(marco_qt::etiqueta(QStringLiteral("Tipo *"), QStringLiteral("etiqueta")), ui.tipo_inventario);
    fi->addRow(marco_qt::etiqueta(QStringLiteral("Cantidad *"), QStringLiteral("etiqueta")), ui.cantidad);
    fi->addRow(marco_qt::etiqueta(QStringLiteral("Motivo *"), QStringLiteral("etiqueta")), ui.motivo);
    vi->addLayout(fi);
    ui.registrar_inventario =
        marco_qt::boton(QStringLiteral("Registrar movimiento"), EXITO, [this] { registrar_inventario(); });
    vi->addWidget(ui.registrar_inventario);
    ui.modelo_inventario = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 170, .centrada = true},
         {.etiqueta = QStringLiteral("Producto"), .dibujar = campo(QStringLiteral("nombre_producto")), .ancho = 200,
          .ordenar = minusculas(QStringLiteral("nombre_producto"))},
         {.etiqueta = QStringLiteral("Tipo"), .dibujar = campo(QStringLiteral("tipo")), .ancho = 100, .centrada = true,
          .color = color_del_tipo},
         {.etiqueta = QStringLiteral("Cant."), .dibujar = campo(QStringLiteral("cantidad")), .ancho = 80,
          .centrada = true, .color = color_del_tipo},
         {.etiqueta = QStringLiteral("Motivo"), .dibujar = campo(QStringLiteral("motivo")), .ancho = 300,
          .ordenar = minusculas(QStringLiteral("motivo"))},
         {.etiqueta = QStringLiteral("Empleado"), .dibujar = campo(QStringLiteral("empleado_usuario")), .ancho = 140,
          .ordenar = minusculas(QStringLiteral("empleado_usuario")), .centrada = true}},
        {}, nullptr, nullptr, this);
    ui.tabla_inventario = tabla_de(ui.modelo_inventario);
    vi->addWidget(ui.tabla_inventario, 1);
    // Must match the policy of the cash box. With both widths ignored and the same stretch of 1,
    // the halves stay equal; with one of them left at its default, a long product name could push
    // the other side.
    inv->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lados->addWidget(inv, 1);

    // Enter in the code box searches at once, so a scanner that ends its reading with Enter needs
    // no click on the button.
    connect(ui.codigo, &QLineEdit::returnPressed, this, dialogos_qt::protegido(this, [this] { buscar_producto(); }));
    // The sheet covers the whole page, yet the combos keep their type colour, since in Qt a
    // widget's own style sheet wins over the one it inherits.
    setStyleSheet(hoja(oscuro));
}

// Reads both tables and the cash balance anew from the store. The forms and the selected product
// are left alone, so a refresh does not lose what is half typed.
void TabMovimientos::refrescar() {
    ui.modelo_caja->poner(db_.listar_movimientos_caja());
    ui.modelo_inventario->poner(db_.listar_movimientos_inventario());
    const SaldoMovimientosCaja s = db_.saldo_movimientos_caja();
    // The three numbers go in through one `arg` call, which replaces all the markers in a single
    // pass.
    ui.saldo->setText(QStringLiteral("Saldo neto: $%1  (entradas $%2 / salidas $%3)")
                          .arg(utilidades::formato_numero(s.saldo), utilidades::formato_numero(s.entradas),
                               utilidades::formato_numero(s.salidas)));
}

// Checks the form, asks, stores, and only then clears it. Each early return leaves the typed
// values in place so the user can correct them.
void TabMovimientos::registrar_caja() {
    const double monto = ui.monto->value();
    if (monto <= 0.0) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("El monto es obligatorio."), this);
        return;
    }
    // Trimmed before the check, so a concept of blanks alone counts as empty, and the text
    // confirmed is exactly the text stored.
    const QString concepto = ui.concepto->text().trimmed();
    if (concepto.isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("El concepto es obligatorio."), this);
        return;
    }
    const QString tipo = ui.tipo_caja->currentText();
    // A single `arg` call with the three texts matters here: with chained calls, a "%3" typed
    // inside one text could be taken for a marker by the next call.
    const QString pregunta = QStringLiteral("Tipo: %1\nMonto: $%2\nConcepto: %3\n\n¿Registrar este movimiento?")
                                 .arg(tipo, utilidades::formato_numero(monto), concepto);
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar movimiento de caja"), pregunta, this)) return;
    try {
        // The employee is asked for at this moment, not when the page was built, so the row
        // carries whoever the getter names when the movement is recorded.
        db_.registrar_movimiento_caja(tipo, monto, concepto, usuario_de(empleado_getter_));
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    }
    // Reached only when the store accepted the movement. The type combo keeps its choice, which
    // suits several movements of the same kind in a row.
    ui.monto->setValue(0.0);
    ui.concepto->clear();
    refrescar();
}

// Shared by the found, not found and re-read cases. An empty `estilo` also removes the red left by
// an earlier failed search.
void TabMovimientos::poner_producto(const QString& texto, const QString& estilo) {
    ui.producto->setText(texto);
    // Dropping the object name frees the label from style rules selected by that name. It goes
    // before `setStyleSheet` because a change of name does not restyle a widget by itself.
    ui.producto->setObjectName(QString());
    ui.producto->setStyleSheet(estilo);
}

// Sets `producto_actual_`, the product that `registrar_inventario` works on. An empty code only
// shows a notice and keeps the earlier selection.
void TabMovimientos::buscar_producto() {
    const QString codigo = ui.codigo->text().trimmed();
    if (codigo.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Ingresa un código de producto."), this);
        return;
    }
    // Assigned before the result is tested on purpose: a failed search also drops the previous
    // product, so no movement can be recorded for it while the label says nothing was found.
    producto_actual_ = db_.producto_por_codigo(codigo);
    if (!producto_actual_) {
        poner_producto(QStringLiteral("No se encontró ningún producto activo con el código '%1'.").arg(codigo),
                       QStringLiteral("color: %1;").arg(PELIGRO));
        return;
    }
    poner_producto(QStringLiteral("%1  |  Stock actual: %2")
                       .arg(producto_actual_->texto(QStringLiteral("nombre")))
                       .arg(producto_actual_->entero(QStringLiteral("stock"))),
                   QString());
}

// Works on the product last found by `buscar_producto`, not on the text now in the code box. The
// checks run from product to quantity to reason to stock keeping, and the first that fails ends
// the attempt with nothing written.
void TabMovimientos::registrar_inventario() {
    if (!producto_actual_) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Busca y selecciona un producto primero."), this);
        return;
    }
    const int cantidad = ui.cantidad->value();
    if (cantidad <= 0) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("La cantidad es obligatoria."), this);
        return;
    }
    const QString motivo = ui.motivo->text().trimmed();
    if (motivo.isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("El motivo es obligatorio."), this);
        return;
    }
    const QString nombre = producto_actual_->texto(QStringLiteral("nombre"));
    // A product that counts no pieces keeps its stock at 0, as purchases and the phone leave it.
    if (!producto_actual_->flag(QStringLiteral("controla_stock"))) {
        dialogos_qt::showerror(QStringLiteral("Error"),
                               QStringLiteral("«%1» no lleva cuenta de piezas («Omitir stock»): no se le registran "
                                              "entradas ni salidas.")
                                   .arg(nombre),
                               this);
        return;
    }
    const QString tipo = ui.tipo_inventario->currentText();
    const QString pregunta =
        QStringLiteral("Producto: %1\nTipo: %2\nCantidad: %3\nMotivo: %4\n\n¿Registrar este movimiento?")
            .arg(nombre, tipo)
            .arg(cantidad)
            .arg(motivo);
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar movimiento de inventario"), pregunta, this)) return;
    // The id is taken out before the write because the selected row is replaced further down by
    // the one read again.
    const qint64 id = producto_actual_->entero(QStringLiteral("id"));
    try {
        db_.registrar_movimiento_inventario(id, tipo, cantidad, motivo, usuario_de(empleado_getter_));
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    }
    ui.cantidad->setValue(0);
    ui.motivo->clear();
    // The stock shown comes from the store rather than from adding or subtracting here, so it also
    // reflects other changes made since the search. If the product can no longer be read, the
    // earlier row and label stay.
    if (auto releido = db_.obtener_producto(id)) {
        producto_actual_ = releido;
        poner_producto(QStringLiteral("%1  |  Stock actual: %2")
                           .arg(releido->texto(QStringLiteral("nombre")))
                           .arg(releido->entero(QStringLiteral("stock"))),
                       QString());
    }
    // Only the stock table is loaded again; a stock movement entered here does not alter the cash
    // list or its balance.
    ui.modelo_inventario->poner(db_.listar_movimientos_inventario());
    // Called last, once the movement is stored and this page is up to date, so whoever listens
    // reads the new stock. It may be empty.
    if (on_cambio_inventario_) on_cambio_inventario_();
}

// ---------------------------------------------------------------- the book and the log

namespace administracion_qt {

// Pairs the action code stored in a log row with the text people read. A list keeps this written
// order, which a map sorted by code would lose. A new action code needs a line here, or the log
// shows the bare code.
const QList<QPair<QString, QString>> ACCIONES_ETIQUETAS{
    {QStringLiteral("EDITAR_PRODUCTO"), QStringLiteral("Editar producto")},
    {QStringLiteral("ELIMINAR_PRODUCTO"), QStringLiteral("Eliminar producto")},
    {QStringLiteral("AGREGAR_PROMOCION"), QStringLiteral("Agregar promoción")},
    {QStringLiteral("ELIMINAR_PROMOCION"), QStringLiteral("Eliminar promoción")},
    {QStringLiteral("EDITAR_EMPLEADO"), QStringLiteral("Editar empleado")},
    {QStringLiteral("ELIMINAR_CLIENTE"), QStringLiteral("Eliminar cliente")},
    {QStringLiteral("ELIMINAR_MASCOTA"), QStringLiteral("Dar de baja mascota")},
    {QStringLiteral("MOVER_CITA"), QStringLiteral("Mover una cita")},
    {QStringLiteral("CAMBIAR_ESTADO_CITA"), QStringLiteral("Cambiar el estado de una cita")},
    {QStringLiteral("CERRAR_INTERNAMIENTO"), QStringLiteral("Dar de alta o cerrar un internamiento")},
    {QStringLiteral("OPTIMIZAR_BD"), QStringLiteral("Optimizar base de datos")},
    {QStringLiteral("EDITAR_PERMISOS"), QStringLiteral("Editar permisos de cajero")},
    {QStringLiteral("ELIMINAR_EMPLEADO"), QStringLiteral("Eliminar empleado")},
    {QStringLiteral("ELIMINAR_EMPLEADO_PERMANENTE"), QStringLiteral("Eliminar empleado (permanente)")},
    {QStringLiteral("ELIMINAR_PROVEEDOR"), QStringLiteral("Eliminar proveedor")},
    {QStringLiteral("ELIMINAR_RESPALDO"), QStringLiteral("Eliminar respaldo")},
    {QStringLiteral("ELIMINAR_AUDITORIA_ANTIGUA"), QStringLiteral("Eliminar registros de auditoría antiguos")},
    {QStringLiteral("BORRAR_HISTORIAL"), QStringLiteral("Borrar historial (empezar de cero)")},
    {QStringLiteral("ELIMINAR_LISTA_COMPRA"), QStringLiteral("Eliminar lista de compra")},
    {QStringLiteral("FALTANTE_CAJA"), QStringLiteral("Faltante en el corte de caja")},
    {QStringLiteral("TAZUMI_MOVIL"), QStringLiteral("Desde la app Tazumi")},
};

// The same pairs keyed by code, for lookup. Built anew on each call; the audit report is given its
// own copy.
QMap<QString, QString> etiquetas_de_acciones() {
    QMap<QString, QString> m;
    for (const auto& [codigo, etiqueta] : ACCIONES_ETIQUETAS) m.insert(codigo, etiqueta);
    return m;
}

// The map is static, so it is built once and not for every cell drawn or compared. A code without
// a label stands for itself: FALTANTE_CAJA gives "Faltante en el corte de caja", while an unlisted
// CODIGO_X gives "CODIGO_X".
QString _etiqueta_accion(const Fila& r) {
    static const QMap<QString, QString> etiquetas = etiquetas_de_acciones();
    const QString codigo = r.texto(QStringLiteral("accion"));
    return etiquetas.value(codigo, codigo);
}

}  // namespace administracion_qt

namespace {

// The dash is for display only. Columns that use it sort by another function on the raw text, so
// missing values are ordered as empty text and not as "-".
tablas_qt::Valor o_guion(const QString& columna) {
    return [columna](const Fila& f) {
        const QString t = f.texto(columna);
        return QVariant(t.isEmpty() ? QStringLiteral("-") : t);
    };
}
// Sort key for dates, folios and licence numbers: the stored text as it is, without the dash that
// `o_guion` may draw.
tablas_qt::Valor texto_o_vacio(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.texto(columna)); };
}
// Turns the search box into an optional filter: "  ana " becomes "ana", and blanks alone become no
// filter instead of a search for an empty text.
std::optional<QString> buscado(const QString& texto) {
    const QString t = texto.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}
// The pages that call this have a member with the same name, so they must write `::boton_exportar`
// to reach this function.
QPushButton* boton_exportar(ConFiltroDeFechas* p, std::function<void()> accion) {
    return p->boton(QStringLiteral("📄 Exportar"), estilos_qt::PRIMARIO, std::move(accion));
}

}  // namespace

// The range starts one month back and ends today. `addMonths` settles on the last valid day, so
// March 31 starts at February 28, or 29 in a leap year. The filter exists before the derived
// constructor runs, which needs it to place it in the page.
ConFiltroDeFechas::ConFiltroDeFechas(const ContextoPantalla& contexto) : PantallaTabla(contexto) {
    const QDate hoy = reloj::hoy();
    filtro = new FiltroDeFechas(this, hoy.addMonths(-1), hoy, false, [this] { refrescar(); });
}

void ConFiltroDeFechas::poner_filtro_fechas(QHBoxLayout* fila) {
    filtro->poner_en(fila);
    fila->addSpacing(10);
}

// Gives the dates a line of their own under the search. The stretch at the end keeps them to the
// left. Call it after `armar`, as both derived pages do.
void ConFiltroDeFechas::filtro_bajo_la_busqueda() {
    auto* fila = new QHBoxLayout;
    poner_filtro_fechas(fila);
    fila->addStretch();
    pantalla_qt::segundo_renglon(this, fila);
}

std::pair<std::optional<QString>, std::optional<QString>> ConFiltroDeFechas::rango() const { return filtro->rango(); }

// Describes the filter for the heading of a report: the period alone, or the period, a bar and the
// search, as in `Búsqueda: "ana"`. The search box may be null, and then only the period is told.
QString ConFiltroDeFechas::texto_del_filtro() const {
    QStringList partes{filtro->periodo_texto()};
    const QString t = busqueda ? busqueda->text().trimmed() : QString();
    if (!t.isEmpty()) partes << QStringLiteral("Búsqueda: \"%1\"").arg(t);
    return partes.join(QStringLiteral("  |  "));
}

// The table's way into `leer`, capped so that a long period does not fill the screen with rows.
Filas ConFiltroDeFechas::buscar(const QString& texto) { return leer(texto, administracion_qt::LIMITE_EN_PANTALLA); }

// Reads again instead of reusing the table's rows, because those stop at the screen's cap. It
// passes -1 in place of that cap and keeps the same dates and search text.
Filas ConFiltroDeFechas::filas_para_exportar() { return leer(busqueda->text(), -1); }

TabControlados::TabControlados(const ContextoPantalla& contexto) : ConFiltroDeFechas(contexto) {
    titulo = QStringLiteral("💊  Medicamentos controlados");
    ayuda_busqueda = QStringLiteral("(paciente, doctor, folio o medicamento)");
    // Called here and not in the base constructor, since in C++ a base constructor cannot reach
    // the overrides of this class, such as `columnas` and `poner_botones`. The title and the
    // search hint are set before it, and `pie` is touched only after it.
    armar();
    filtro_bajo_la_busqueda();
    // A book of many drugs makes a footer wider than any screen: it takes the width it is given and
    // tells the whole sum in its tooltip.
    pie->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QList<Columna> TabControlados::columnas() {
    return {{.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 170,
             .ordenar = texto_o_vacio(QStringLiteral("fecha")), .centrada = true},
            {.etiqueta = QStringLiteral("Medicamento"), .dibujar = campo(QStringLiteral("nombre_producto")), .ancho = 240,
             .ordenar = minusculas(QStringLiteral("nombre_producto"))},
            {.etiqueta = QStringLiteral("Cant."), .dibujar = campo(QStringLiteral("cantidad")), .ancho = 80, .centrada = true},
            {.etiqueta = QStringLiteral("Folio receta"), .dibujar = o_guion(QStringLiteral("folio_receta")), .ancho = 150,
             .ordenar = texto_o_vacio(QStringLiteral("folio_receta")), .centrada = true},
            {.etiqueta = QStringLiteral("Paciente"), .dibujar = o_guion(QStringLiteral("paciente_nombre")), .ancho = 200,
             .ordenar = minusculas(QStringLiteral("paciente_nombre"))},
            {.etiqueta = QStringLiteral("Doctor"), .dibujar = o_guion(QStringLiteral("doctor_nombre")), .ancho = 200,
             .ordenar = minusculas(QStringLiteral("doctor_nombre"))},
            {.etiqueta = QStringLiteral("Cédula"), .dibujar = o_guion(QStringLiteral("doctor_cedula")), .ancho = 130,
             .ordenar = texto_o_vacio(QStringLiteral("doctor_cedula")), .centrada = true},
            {.etiqueta = QStringLiteral("Cajero"), .dibujar = o_guion(QStringLiteral("empleado_usuario")), .ancho = 140,
             .ordenar = minusculas(QStringLiteral("empleado_usuario")), .centrada = true}};
}

// The one query behind both the table and the report; only `limite` differs. The range is read
// from the filter at each call, so a change of dates needs nothing more than a refresh.
Filas TabControlados::leer(const QString& texto, int limite) {
    const auto [d, h] = rango();
    return db.listar_registro_controlados({.fecha_inicio = d, .fecha_fin = h, .texto = buscado(texto), .limite = limite});
}

void TabControlados::poner_botones(QHBoxLayout* fila) {
    boton_exportar = ::boton_exportar(this, [this] { exportar(); });
    fila->addWidget(boton_exportar);
}

// Ignores the rows it is given and asks the store for totals by product. The sums therefore cover
// the whole period, whatever the search text or the row cap leaves in the table.
QString TabControlados::texto_pie(const Filas&) {
    const auto [d, h] = rango();
    const Filas resumen = db.resumen_surtido_controlados(d, h);
    if (resumen.isEmpty()) {
        // Cleared so that the totals of an earlier period do not linger in the tooltip.
        pie->setToolTip(QString());
        return QStringLiteral("Sin registros en este periodo.");
    }
    QStringList partes;
    for (const Fila& r : resumen) {
        const qint64 veces = r.entero(QStringLiteral("num_surtidos"));
        // The plural hangs on the number of dispensings, not on the pieces: 30 pieces at once read
        // "30 en 1 surtido", in two goes "30 en 2 surtidos".
        partes << QStringLiteral("%1: %2 en %3 surtido%4")
                      .arg(r.texto(QStringLiteral("nombre_producto")))
                      .arg(r.entero(QStringLiteral("cantidad_total")))
                      .arg(veces)
                      .arg(veces == 1 ? QString() : QStringLiteral("s"));
    }
    const QString texto = QStringLiteral("Acumulado  ·  ") + partes.join(QStringLiteral("  |  "));
    pie->setToolTip(texto);
    return texto;
}

// The rows follow the dates and the search, while the summary beside them follows the dates alone,
// the same as the footer on screen.
void TabControlados::exportar() {
    const auto [d, h] = rango();
    const QImage imagen = reporte::generar_registro_controlados_imagen(
        reporte_salida_qt::nombre_negocio(db), texto_del_filtro(), filas_para_exportar(),
        db.resumen_surtido_controlados(d, h), 1300, reporte_salida_qt::logo_del_reporte(db));
    reporte_salida_qt::mostrar_reporte(this, db, imagen,
                                       QStringLiteral("controlados_%1.pdf").arg(reporte_salida_qt::sello_de_tiempo()));
}

TabAuditoria::TabAuditoria(const ContextoPantalla& contexto) : ConFiltroDeFechas(contexto) {
    titulo = QStringLiteral("🔍  Auditoría");
    ayuda_busqueda = QStringLiteral("(empleado o detalle)");
    armar();
    // In the search row the filter left the search box a few pixels at 1366x768 (sidebar open).
    filtro_bajo_la_busqueda();
    pie->setWordWrap(true);  // its sentence would otherwise widen the page past a 1366-px screen
}

QList<Columna> TabAuditoria::columnas() {
    // Employee and detail give up some weight so the whole date and time shows at 1366 px with the
    // sidebar open.
    return {{.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 180,
             .ordenar = texto_o_vacio(QStringLiteral("fecha")), .centrada = true},
            {.etiqueta = QStringLiteral("Empleado"), .dibujar = o_guion(QStringLiteral("empleado_usuario")), .ancho = 130,
             .ordenar = minusculas(QStringLiteral("empleado_usuario")), .centrada = true},
            {.etiqueta = QStringLiteral("Acción"),
             .dibujar = [](const Fila& f) { return QVariant(administracion_qt::_etiqueta_accion(f)); }, .ancho = 260,
             .ordenar = [](const Fila& f) { return QVariant(administracion_qt::_etiqueta_accion(f).toLower()); },
             .centrada = true},
            {.etiqueta = QStringLiteral("Detalle"), .dibujar = o_guion(QStringLiteral("detalle")), .ancho = 560,
             .ordenar = minusculas(QStringLiteral("detalle"))}};
}

// Same contract as in the controlled-drug book: optional dates, blank search as no filter, and the
// caller decides the cap.
Filas TabAuditoria::leer(const QString& texto, int limite) {
    const auto [d, h] = rango();
    return db.listar_auditoria({.fecha_inicio = d, .fecha_fin = h, .texto = buscado(texto), .limite = limite});
}

void TabAuditoria::poner_botones(QHBoxLayout* fila) {
    boton_exportar = ::boton_exportar(this, [this] { exportar(); });
    fila->addWidget(boton_exportar);
}

// Counts the rows it is handed, so a list cut at the screen's cap counts only up to it. One row
// gives "1 registro"; zero or several take the plural.
QString TabAuditoria::texto_pie(const Filas& filas) {
    return QStringLiteral("%1 registro%2  ·  no incluye ventas ni movimientos de caja o inventario: ésos enseñan su "
                          "empleado en sus propias pantallas")
        .arg(filas.size())
        .arg(filas.size() == 1 ? QString() : QStringLiteral("s"));
}

// The rows go out with their raw action codes, and the label map goes with them so the report can
// name the actions as the screen does.
void TabAuditoria::exportar() {
    const QImage imagen = reporte::generar_auditoria_imagen(reporte_salida_qt::nombre_negocio(db), texto_del_filtro(),
                                                            filas_para_exportar(), administracion_qt::etiquetas_de_acciones(),
                                                            1150, reporte_salida_qt::logo_del_reporte(db));
    reporte_salida_qt::mostrar_reporte(this, db, imagen,
                                       QStringLiteral("auditoria_%1.pdf").arg(reporte_salida_qt::sello_de_tiempo()));
}
