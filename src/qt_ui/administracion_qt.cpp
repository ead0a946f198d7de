/*
 * Builds a two-sided screen for recording cash movements and stock movements by hand, and
 * registers it under the key "movimientos". Both sides follow the same path: the form is checked
 * field by field, the user confirms, the database writes, and only then are the fields cleared and
 * the lists read again. The stock side first needs a product lookup, whose result is kept in
 * `producto_actual_` and used by the later registration. A validation error from the database is
 * shown and leaves the form as it was. The small helpers give both sides the same type combo,
 * colours and sorting.
 */
#include "qt_ui/administracion_qt.h"

#include "qt_ui/campos_qt.h"
#include "qt_ui/dialogos_qt.h"
#include "qt_ui/estilos_qt.h"
#include "qt_ui/marco_qt.h"
#include "qt_ui/tablas_qt.h"
#include "store/database.h"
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

void _pintar_combo(QComboBox* combo) {
    // Only the exact text ENTRADA gets the entry colour; anything else is painted as an exit, the
    // same rule color_del_tipo applies to table rows.
    const QString color = combo->currentText() == QStringLiteral("ENTRADA") ? COLOR_ENTRADA : COLOR_SALIDA;
    combo->setStyleSheet(QStringLiteral("QComboBox { color: %1; font-weight: bold; }").arg(color));
}

void registrar(pantallas_qt::Registro& registro) {
    // Each call of the factory creates a new tab from the context. No stock-change callback is
    // passed, so tabs made here have an empty `on_cambio_inventario_`.
    registro.pantalla(
        QStringLiteral("movimientos"),
        [](const ContextoPantalla& c) { return pantallas_qt::pagina_de(new TabMovimientos(c)); },
        {.tras_la_venta = true});
}

}  // namespace administracion_qt

namespace {

using administracion_qt::COLOR_ENTRADA;
using administracion_qt::COLOR_SALIDA;

// Colours a cell by the row's "tipo" field rather than by the cell's own text, so the amount and
// quantity columns can share it with the type column.
std::optional<QString> color_del_tipo(const Fila& f) {
    return f.texto(QStringLiteral("tipo")) == QStringLiteral("ENTRADA") ? COLOR_ENTRADA : COLOR_SALIDA;
}

// Builds a sort key that ignores case, so "abono" comes before "Zapato" although capitals sort
// first by code. The column name is captured by copy because the returned function outlives this
// call.
tablas_qt::Valor minusculas(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.texto(columna).toLower()); };
}

// Builds the type choice both forms use. Its texts are passed unchanged to the database as the
// movement type and compared by the colour helpers, so rewording an entry changes more than the
// label.
QComboBox* combo_de_tipo(QWidget* padre) {
    auto* combo = new QComboBox(padre);
    combo->addItems({QStringLiteral("ENTRADA"), QStringLiteral("SALIDA")});
    combo->setItemData(0, QColor(COLOR_ENTRADA), Qt::ForegroundRole);
    combo->setItemData(1, QColor(COLOR_SALIDA), Qt::ForegroundRole);
    // Painted once by hand: addItems has already selected ENTRADA, before the signal below is
    // connected, so the first choice would otherwise stay unpainted.
    administracion_qt::_pintar_combo(combo);
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [combo] { administracion_qt::_pintar_combo(combo); });
    return combo;
}

QTableView* tabla_de(ModeloTabla* modelo) {
    // armar_tabla returns the view together with its sorting object; the callers here need only
    // the view.
    auto [vista, orden] = tablas_qt::armar_tabla(modelo);
    (void)orden;  // owned by the view
    return vista;
}

}  // namespace

// Builds the cash side, then the stock side, and fills both at the end. `db_` is a reference and
// the buttons call back into this object, so the database must outlive the tab.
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
    // The field stops at ten million. It can stand at 0, which registrar_caja treats as not filled
    // in.
    ui.monto = campos_qt::campo_decimal(caja, {.maximo = 10'000'000.0, .prefijo = QStringLiteral("$ ")});
    ui.concepto = new QLineEdit(caja);
    fc->addRow(marco_qt::etiqueta(QStringLiteral("Tipo *"), QStringLiteral("etiqueta")), ui.tipo_caja);
    fc->addRow(marco_qt::etiqueta(QStringLiteral("Monto *"), QStringLiteral("etiqueta")), ui.monto);
    fc->addRow(marco_qt::etiqueta(QStringLiteral("Concepto *"), QStringLiteral("etiqueta")), ui.concepto);
    vc->addLayout(fc);
    ui.registrar_caja = marco_qt::boton(QStringLiteral("Registrar movimiento"), EXITO, [this] { registrar_caja(); });
    // The button was created without a parent; adding it to the layout gives it one, and with it
    // an owner.
    vc->addWidget(ui.registrar_caja);
    ui.saldo = marco_qt::etiqueta(QString(), QString(), caja);
    ui.saldo->setWordWrap(true);
    ui.saldo->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt;").arg(PT_MEDIANA));
    vc->addWidget(ui.saldo);
    // The amount column draws formatted text but sorts by the number itself: as text, 1000 would
    // come before 200. The keys passed to `campo`, `texto` and `real` must match the fields of the
    // rows refrescar supplies.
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
    // Equal stretch works together with the Ignored width policy set just above: without that
    // policy, a wide table or long label could push the halves apart.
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
    // This label is the only sign of which product a movement will go to; poner_producto replaces
    // its text and its help styling after a search.
    ui.producto = marco_qt::etiqueta(QStringLiteral("Ningún producto seleccionado."), QStringLiteral("ayuda"), inv);
    ui.producto->setWordWrap(true);
    fi->addRow(ui.producto);
    ui.tipo_inventario = combo_de_tipo(inv);
    ui.cantidad = new QSpinBox(inv);
    // The range starts at 0 so that an untouched field can be told from a real quantity;
    // registrar_inventario refuses 0. Negative numbers cannot be entered, since the direction
    // comes from the type.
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
    inv->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lados->addWidget(inv, 1);

    // Enter in the code field runs the same search as the button.
    connect(ui.codigo, &QLineEdit::returnPressed, this, dialogos_qt::protegido(this, [this] { buscar_producto(); }));
    setStyleSheet(hoja(oscuro));
    // This comes last because refrescar writes into the models and the balance label created
    // above.
    refrescar();
}

// Replaces the contents of both models with fresh lists and recalculates the balance line. The
// forms are not touched, so it can run while the user is halfway through an entry.
void TabMovimientos::refrescar() {
    ui.modelo_caja->poner(db_.listar_movimientos_caja());
    ui.modelo_inventario->poner(db_.listar_movimientos_inventario());
    const SaldoMovimientosCaja s = db_.saldo_movimientos_caja();
    // The three values go in through a single arg call, which fills all the places at once.
    ui.saldo->setText(QStringLiteral("Saldo neto: $%1  (entradas $%2 / salidas $%3)")
                          .arg(utilidades::formato_numero(s.saldo), utilidades::formato_numero(s.entradas),
                               utilidades::formato_numero(s.salidas)));
}

// Checks, asks, writes and clears, in that order. Every early return happens before the clearing,
// so a refusal, a "no" or a validation error leaves what the user typed in place.
void TabMovimientos::registrar_caja() {
    const double monto = ui.monto->value();
    if (monto <= 0.0) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("El monto es obligatorio."), this);
        return;
    }
    // Trimming first makes a concept of nothing but spaces count as empty, and the trimmed text is
    // what gets confirmed and stored.
    const QString concepto = ui.concepto->text().trimmed();
    if (concepto.isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("El concepto es obligatorio."), this);
        return;
    }
    const QString tipo = ui.tipo_caja->currentText();
    // All the values are replaced in one arg call, so a concept containing "%2" is shown as typed;
    // chained calls would fill that text with a later value.
    const QString pregunta = QStringLiteral("Tipo: %1\nMonto: $%2\nConcepto: %3\n\n¿Registrar este movimiento?")
                                 .arg(tipo, utilidades::formato_numero(monto), concepto);
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar movimiento de caja"), pregunta, this)) return;
    try {
        // The employee is asked for at the moment of writing, not when the tab is built, so the
        // movement carries whoever the getter gives then. Only ErrorValidacion is handled here;
        // other exceptions leave the method.
        db_.registrar_movimiento_caja(tipo, monto, concepto, usuario_de(empleado_getter_));
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    }
    // Cleared only after a successful write, so a second click meets the empty-amount check
    // instead of recording the movement twice. The type keeps its last choice.
    ui.monto->setValue(0.0);
    ui.concepto->clear();
    refrescar();
}

void TabMovimientos::poner_producto(const QString& texto, const QString& estilo) {
    ui.producto->setText(texto);
    // The label starts with the help role; without an object name, style rules that select by name
    // no longer apply and `estilo` decides the look. An empty `estilo` leaves the tab's general
    // style.
    ui.producto->setObjectName(QString());
    ui.producto->setStyleSheet(estilo);
}

// Looks up the typed code and keeps the row for registrar_inventario. An empty code changes
// nothing: a product found earlier stays selected.
void TabMovimientos::buscar_producto() {
    const QString codigo = ui.codigo->text().trimmed();
    if (codigo.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Ingresa un código de producto."), this);
        return;
    }
    // The result is stored before it is tested, so a failed search also drops the previous
    // product. A movement cannot then be recorded against a product the label no longer shows.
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

// Records a movement for the product last looked up, not for whatever the code field says now: if
// A was found and B typed without searching, the movement goes to A. The confirmation therefore
// names the product.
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
    // The id, not the code, identifies the product both for the write and for reading it again
    // afterwards.
    const qint64 id = producto_actual_->entero(QStringLiteral("id"));
    try {
        // The quantity is passed as a positive number for either type; `tipo` tells the database
        // whether it is an entry or an exit.
        db_.registrar_movimiento_inventario(id, tipo, cantidad, motivo, usuario_de(empleado_getter_));
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    }
    ui.cantidad->setValue(0);
    ui.motivo->clear();
    // The stock is read back instead of being calculated here, so the label shows the database's
    // figure. The product stays selected for another movement; if it can no longer be read, the
    // earlier row and label remain.
    if (auto releido = db_.obtener_producto(id)) {
        producto_actual_ = releido;
        poner_producto(QStringLiteral("%1  |  Stock actual: %2")
                           .arg(releido->texto(QStringLiteral("nombre")))
                           .arg(releido->entero(QStringLiteral("stock"))),
                       QString());
    }
    // Only the stock list is read again; the cash list and the balance keep their last reading
    // until refrescar runs.
    ui.modelo_inventario->poner(db_.listar_movimientos_inventario());
    // The callback is optional and calling an empty std::function throws, hence the test. It runs
    // last, once the write is done and this tab is up to date.
    if (on_cambio_inventario_) on_cambio_inventario_();
}
