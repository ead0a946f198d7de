/*
 * Builds the purchases screen: choosing a supplier, searching its products, gathering lines in a
 * cart and registering them, with a filterable history below. The cart vector `carrito_` is the
 * source for the cart table and the total, so code that changes it calls `dibujar_carrito`
 * afterwards. Registering checks the lines, asks for confirmation, writes through the store and
 * only then clears the cart and reads the lists again. A saved shopping list can replace the cart;
 * its id is kept so that the list is marked as bought once the purchase is stored.
 */
#include "qt_ui/trastienda/compras_qt.h"

#include "documents/reporte.h"
#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/trastienda/listas_compra_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

using namespace estilos_qt;
using tablas_qt::campo;

namespace {
const QString COL_ID = QStringLiteral("id");

// Sort key for text columns. Lower-casing keeps "arroz" and "Arroz" together, where a plain
// comparison would put capitals first. The column name is captured by value because the returned
// function outlives this call.
tablas_qt::Valor minusculas(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.texto(columna).toLower()); };
}
// Display text only. Columns drawn with it sort through `real` instead, since as text "$10" would
// come before "$9".
tablas_qt::Valor pesos(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(QStringLiteral("$") + utilidades::formato_numero(f.real(columna))); };
}
tablas_qt::Valor real(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.real(columna)); };
}
// Integer sort key, so a stock of 9 orders before 10, which text order would reverse.
tablas_qt::Valor entero(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.entero(columna)); };
}

// Adds the out-of-catalogue mark to the drawn name only; `r.nombre` stays clean for messages and
// for the store. Both values go in one `arg` call, so a product name that happens to contain "%2"
// is not substituted again.
QString nombre_en_carrito(const RenglonCompra& r) {
    return r.producto_id ? r.nombre : QStringLiteral("%1 %2").arg(r.nombre, compras_qt::MARCA_FUERA_DE_CATALOGO);
}

QLabel* rotulo(const QString& texto, QWidget* padre) { return marco_qt::etiqueta(texto, QStringLiteral("etiqueta"), padre); }
}  // namespace

namespace compras_qt {
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("compras"),
                      [](const ContextoPantalla& c) { return pantallas_qt::pagina_de(new TabCompras(c)); });
}
}  // namespace compras_qt

// Builds the widgets without reading the store: the combos and both store-fed tables stay empty
// until `refrescar` runs. Signals are connected last, once the widgets and models that the
// handlers touch exist.
TabCompras::TabCompras(const ContextoPantalla& contexto, std::function<void()> on_cambio)
    : oscuro(contexto.oscuro), db_(contexto.db), empleado_getter_(contexto.empleado_getter),
      on_cambio_(std::move(on_cambio)) {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(marco_qt::etiqueta(QStringLiteral("📥  Compras"), QStringLiteral("encabezado"), this));
    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(20, 10, 20, 12);
    cuerpo->setSpacing(8);
    raiz->addLayout(cuerpo, 1);
    auto* ayuda = marco_qt::etiqueta(QStringLiteral("Elige un proveedor, busca sus productos y agrégalos con su cantidad y "
                                                    "costo. Al registrar la compra se suma al stock y se actualiza el "
                                                    "costo de cada producto."),
                                     QStringLiteral("ayuda"), this);
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);

    // ---- a new purchase
    auto* nueva = new QGroupBox(QStringLiteral("Nueva compra"), this);
    auto* vn = new QVBoxLayout(nueva);
    auto* fila1 = new QHBoxLayout;
    ui.proveedor = new QComboBox(nueva);
    ui.proveedor->setMinimumWidth(260);
    ui.busqueda = new QLineEdit(nueva);
    ui.busqueda->setMaximumWidth(280);
    fila1->addWidget(rotulo(QStringLiteral("Proveedor:"), nueva));
    fila1->addWidget(ui.proveedor);
    fila1->addSpacing(16);
    fila1->addWidget(rotulo(QStringLiteral("Buscar producto:"), nueva));
    fila1->addWidget(ui.busqueda, 1);
    fila1->addStretch();
    vn->addLayout(fila1);

    // The rows given to this model are whole product rows, so `agregar` can take the id from the
    // chosen one although no column shows it. `dibujar` gives the text on screen and `ordenar` the
    // raw value to compare.
    ui.modelo_resultados = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Nombre"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 380,
          .ordenar = minusculas(QStringLiteral("nombre"))},
         {.etiqueta = QStringLiteral("Costo actual"), .dibujar = pesos(QStringLiteral("precio_costo")), .ancho = 160,
          .ordenar = real(QStringLiteral("precio_costo")), .centrada = true},
         {.etiqueta = QStringLiteral("Stock"), .dibujar = campo(QStringLiteral("stock")), .ancho = 120,
          .ordenar = entero(QStringLiteral("stock")), .centrada = true}},
        {}, nullptr, nullptr, this);
    // The sorting object is kept beside the view because `fila_elegida` needs both, plus the
    // model, to find the chosen row. The callback leads to the same `agregar` as the button.
    std::tie(ui.resultados, orden_resultados_) = tablas_qt::armar_tabla(ui.modelo_resultados, [this] { agregar(); });
    // The two upper tables give way first, so the history keeps some height on a 768-pixel screen.
    ui.resultados->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // With the vertical policy set to Ignored the size hint no longer counts, so these two limits
    // are what bound the table's height.
    ui.resultados->setMinimumHeight(96);
    ui.resultados->setMaximumHeight(180);
    vn->addWidget(ui.resultados, 1);

    auto* fila3 = new QHBoxLayout;
    ui.agregar = marco_qt::boton(QStringLiteral("Agregar a la compra ▼"), PRIMARIO, [this] { agregar(); });
    ui.quitar = marco_qt::boton_neutro(QStringLiteral("Quitar de la compra"), [this] { quitar(); });
    ui.vaciar = marco_qt::boton_neutro(QStringLiteral("Vaciar"), [this] { vaciar(); });
    fila3->addWidget(ui.agregar);
    fila3->addSpacing(16);
    fila3->addWidget(ui.quitar);
    fila3->addWidget(ui.vaciar);
    fila3->addStretch();
    vn->addLayout(fila3);

    // Each cart row also carries "indice", its position in `carrito_`, which no column shows and
    // `quitar` depends on.
    ui.modelo_carrito = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Producto"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 360,
          .ordenar = minusculas(QStringLiteral("nombre"))},
         {.etiqueta = QStringLiteral("Cant."), .dibujar = campo(QStringLiteral("cantidad")), .ancho = 110,
          .ordenar = entero(QStringLiteral("cantidad")), .centrada = true},
         {.etiqueta = QStringLiteral("Costo unit."), .dibujar = pesos(QStringLiteral("costo_unitario")), .ancho = 150,
          .ordenar = real(QStringLiteral("costo_unitario")), .centrada = true},
         {.etiqueta = QStringLiteral("Subtotal"), .dibujar = pesos(QStringLiteral("subtotal")), .ancho = 150,
          .ordenar = real(QStringLiteral("subtotal")), .centrada = true}},
        {}, nullptr, nullptr, this);
    std::tie(ui.tabla_carrito, orden_carrito_) = tablas_qt::armar_tabla(ui.modelo_carrito);
    ui.tabla_carrito->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    ui.tabla_carrito->setMinimumHeight(110);
    ui.tabla_carrito->setMaximumHeight(200);
    vn->addWidget(ui.tabla_carrito, 1);

    auto* fila5 = new QHBoxLayout;
    ui.notas = new QLineEdit(nueva);
    ui.notas->setMaximumWidth(420);
    ui.total = marco_qt::etiqueta(QString(), QString(), nueva);
    ui.total->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt;").arg(PT_MEDIANA));
    ui.registrar = marco_qt::boton(QStringLiteral("Registrar compra"), PRIMARIO, [this] { registrar_compra(); });
    fila5->addWidget(rotulo(QStringLiteral("Notas:"), nueva));
    fila5->addWidget(ui.notas, 1);
    fila5->addStretch();
    fila5->addWidget(ui.total);
    fila5->addSpacing(16);
    fila5->addWidget(ui.registrar);
    vn->addLayout(fila5);
    // Stretch 3 here against 2 for the history: height left to share is split in that proportion,
    // within the limits set on the tables.
    cuerpo->addWidget(nueva, 3);

    // ---- the history
    auto* hist = new QGroupBox(QStringLiteral("Historial de compras"), this);
    auto* vh = new QVBoxLayout(hist);
    auto* fh = new QHBoxLayout;
    ui.filtro = new QComboBox(hist);
    ui.filtro->setMinimumWidth(260);
    ui.exportar = marco_qt::boton(QStringLiteral("📄 Exportar"), PRIMARIO, [this] { exportar(); });
    ui.listas = marco_qt::boton_neutro(QStringLiteral("📝 Listas de compra"), [this] { abrir_listas(); });
    fh->addWidget(rotulo(QStringLiteral("Proveedor:"), hist));
    fh->addWidget(ui.filtro);
    fh->addSpacing(10);
    fh->addWidget(ui.exportar);
    fh->addWidget(ui.listas);
    fh->addStretch();
    vh->addLayout(fh);
    ui.modelo_historial = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 180, .centrada = true},
         {.etiqueta = QStringLiteral("Proveedor"), .dibujar = campo(QStringLiteral("nombre_proveedor")), .ancho = 240,
          .ordenar = minusculas(QStringLiteral("nombre_proveedor"))},
         {.etiqueta = QStringLiteral("Total"), .dibujar = pesos(QStringLiteral("total")), .ancho = 140,
          .ordenar = real(QStringLiteral("total")), .centrada = true},
         {.etiqueta = QStringLiteral("Registró"), .dibujar = campo(QStringLiteral("empleado_usuario")), .ancho = 140,
          .ordenar = minusculas(QStringLiteral("empleado_usuario")), .centrada = true},
         {.etiqueta = QStringLiteral("Notas"), .dibujar = campo(QStringLiteral("notas")), .ancho = 300,
          .ordenar = minusculas(QStringLiteral("notas"))}},
        {}, nullptr, nullptr, this);
    OrdenPorClave* orden_historial = nullptr;
    std::tie(ui.historial, orden_historial) = tablas_qt::armar_tabla(ui.modelo_historial);
    (void)orden_historial;  // owned by the view
    ui.historial->setMinimumHeight(110);
    vh->addWidget(ui.historial, 1);
    cuerpo->addWidget(hist, 2);

    // These handlers run on programmatic changes too, not only on user input. Code that refills
    // the combos has to block their signals, while `cargar_lista` relies on the signal to refresh
    // the results.
    connect(ui.proveedor, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { buscar(); }));
    connect(ui.busqueda, &QLineEdit::textChanged, this, dialogos_qt::protegido(this, [this] { buscar(); }));
    connect(ui.filtro, &QComboBox::currentIndexChanged, this,
            dialogos_qt::protegido(this, [this] { cargar_historial(); }));
    setStyleSheet(hoja(oscuro));
    // Draws the empty cart so that the total label shows a zero amount from the start instead of
    // being blank.
    dibujar_carrito();
}

// Suppliers go first: that step resets the history filter, and `cargar_historial` then reads it.
// The cart and the notes are not touched, so an unfinished purchase survives a refresh.
void TabCompras::refrescar() {
    refrescar_proveedores();
    cargar_historial();
}

void TabCompras::refrescar_proveedores() {
    const std::optional<qint64> recordado = proveedor_elegido();
    {
        // Without the blockers, `clear` and the first `addItem` would each emit
        // `currentIndexChanged` and launch searches against half-filled combos.
        const QSignalBlocker b1(ui.proveedor);
        const QSignalBlocker b2(ui.filtro);
        ui.proveedor->clear();
        ui.filtro->clear();
        // Added without item data on purpose: its `currentData` is an invalid QVariant, which
        // `cargar_historial` turns into "no supplier filter".
        ui.filtro->addItem(QStringLiteral("Todos"));
        for (const Fila& p : db_.listar_proveedores()) {
            ui.proveedor->addItem(p.texto(QStringLiteral("nombre")), p.entero(COL_ID));
            ui.filtro->addItem(p.texto(QStringLiteral("nombre")), p.entero(COL_ID));
        }
        // With ids 3, 7 and 9 listed and 7 remembered, `findData` gives 1 and that supplier stays
        // chosen. If 7 is gone it gives -1 and the first supplier is taken; with no suppliers at
        // all the index stays -1.
        const int i = recordado ? ui.proveedor->findData(*recordado) : -1;
        ui.proveedor->setCurrentIndex(i >= 0 ? i : (ui.proveedor->count() > 0 ? 0 : -1));
        ui.filtro->setCurrentIndex(0);
    }
    // The blocked signals did not trigger this search, so it is run by hand. The history is left
    // to the caller.
    buscar();
}

// Empty when the combo has no current item, since `currentData` is then invalid. Callers must
// treat that as "no supplier" and not as id 0.
std::optional<qint64> TabCompras::proveedor_elegido() const {
    const QVariant d = ui.proveedor->currentData();
    return d.isValid() ? std::optional<qint64>(d.toLongLong()) : std::nullopt;
}

void TabCompras::buscar() {
    const auto proveedor = proveedor_elegido();
    if (!proveedor) {
        // Clears the table instead of leaving the previous supplier's products there to be added.
        ui.modelo_resultados->poner({});
        return;
    }
    ui.modelo_resultados->poner(db_.buscar_productos(
        ui.busqueda->text(), {.proveedor_id = *proveedor, .limite = compras_qt::MAXIMO_RESULTADOS}));
}

// Reads the history again for the supplier in the filter combo, which is independent of the
// supplier chosen for the new purchase.
void TabCompras::cargar_historial() {
    const QVariant d = ui.filtro->currentData();
    ui.modelo_historial->poner(
        db_.listar_compras(std::nullopt, std::nullopt, d.isValid() ? std::optional<qint64>(d.toLongLong()) : std::nullopt));
}

double TabCompras::total() const {
    // Added up as stored: the store's total is the same unrounded sum.
    double t = 0.0;
    // Two lines, 3 at 10.50 and 2 at 4.25, give 31.50 + 8.50 = 40.00. An empty cart gives 0.
    for (const RenglonCompra& r : carrito_) t += static_cast<double>(r.cantidad) * r.costo_unitario;
    return t;
}

// Rebuilds the whole table and the total from `carrito_`. Both are copies, so a change to the cart
// shows only after this call.
void TabCompras::dibujar_carrito() {
    Filas filas;
    // The order of these names must match the order of the values appended below, because they are
    // paired by position.
    const QStringList columnas{QStringLiteral("indice"), QStringLiteral("nombre"), QStringLiteral("cantidad"),
                               QStringLiteral("costo_unitario"), QStringLiteral("subtotal")};
    for (qsizetype i = 0; i < carrito_.size(); ++i) {
        const RenglonCompra& r = carrito_[i];
        // The index is stored in the row so that a line can be traced back to `carrito_` however
        // the table is sorted. It is valid only until the cart changes, which is another reason to
        // redraw at once.
        filas.append(Fila(columnas, {QVariant(static_cast<qlonglong>(i)), nombre_en_carrito(r),
                                     QVariant(static_cast<qlonglong>(r.cantidad)), r.costo_unitario,
                                     static_cast<double>(r.cantidad) * r.costo_unitario}));
    }
    ui.modelo_carrito->poner(filas);
    ui.total->setText(QStringLiteral("TOTAL: $") + utilidades::formato_numero(total()));
}

void TabCompras::agregar() {
    const auto elegido = tablas_qt::fila_elegida(ui.resultados, orden_resultados_, ui.modelo_resultados);
    if (!elegido) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige un producto de la lista."), this);
        return;
    }
    // Read again by id because the results table may be out of date; the dialog then shows the
    // present stock and cost. If the product no longer exists, nothing is added.
    const auto producto = db_.obtener_producto(elegido->entero(COL_ID));
    if (!producto) return;
    DialogoCantidadCosto d(this, *producto);
    if (d.exec() != QDialog::Accepted) return;
    const qint64 id = producto->entero(COL_ID);
    bool unido = false;
    // A product has a single line when added here: quantities add up and the latest cost wins. 5
    // at $10 followed by 3 at $12 becomes 8 at $12, a subtotal of $96. Lines without a product
    // hold an empty optional, which never equals an id, so they are not merged.
    for (RenglonCompra& r : carrito_)
        if (r.producto_id == id) {
            r.cantidad += d.cantidad();
            r.costo_unitario = d.costo();
            unido = true;
            break;
        }
    if (!unido)
        carrito_.append({.producto_id = id, .nombre = producto->texto(QStringLiteral("nombre")),
                         .cantidad = d.cantidad(), .costo_unitario = d.costo()});
    dibujar_carrito();
}

void TabCompras::quitar() {
    const auto elegido = tablas_qt::fila_elegida(ui.tabla_carrito, orden_carrito_, ui.modelo_carrito);
    if (!elegido) return;
    carrito_.removeAt(elegido->entero(QStringLiteral("indice")));
    dibujar_carrito();
}

void TabCompras::vaciar() {
    if (carrito_.isEmpty()) return;
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"), QStringLiteral("¿Vaciar la compra actual?"), this)) return;
    carrito_.clear();
    // Forgets the loaded list too; otherwise the next, unrelated purchase would mark it as bought.
    lista_cargada_.reset();
    dibujar_carrito();
}

// Nothing is written until the supplier, the cart and each line have been checked and the user has
// confirmed. The store's write comes before marking the list and clearing the screen, so a refused
// purchase leaves the cart, the notes and the list as they were.
void TabCompras::registrar_compra() {
    const auto proveedor = proveedor_elegido();
    if (!proveedor) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona un proveedor primero."), this);
        return;
    }
    if (carrito_.isEmpty()) {
        dialogos_qt::showwarning(QStringLiteral("Compra vacía"),
                                 QStringLiteral("Agrega al menos un producto antes de registrar."), this);
        return;
    }
    // The store cannot write a line without a product (its stock movement needs one), and would refuse
    // the whole purchase with an engine error: say which line before asking anything.
    for (RenglonCompra& r : carrito_) {
        // A product can disappear between being added and being registered. Dropping the id turns
        // the line into one without a product, the same state as a list line that never had one,
        // so both cases take the branch below.
        if (r.producto_id && !db_.obtener_producto(*r.producto_id)) r.producto_id.reset();
        if (!r.producto_id) {
            // Redrawn before the warning so that the line already carries its mark while the
            // message is open. The check stops at the first such line; others come up on the next
            // attempt.
            dibujar_carrito();
            dialogos_qt::showwarning(QStringLiteral("Aviso"),
                                     QStringLiteral("«%1» ya no está en el catálogo: quítalo de la compra.").arg(r.nombre),
                                     this);
            return;
        }
    }
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar compra"),
                               QStringLiteral("¿Registrar compra a '%1' por $%2?\nEsto sumará el stock y actualizará el "
                                              "precio de costo de cada producto.")
                                   .arg(ui.proveedor->currentText(), utilidades::formato_numero(total())),
                               this))
        return;
    // On a validation error the message is shown and the method returns with the cart intact, so
    // the user can correct it and try again.
    try {
        db_.registrar_compra(*proveedor, carrito_, usuario_de(empleado_getter_), {.notas = ui.notas->text()});
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    }
    // Set only when the cart came from a saved list. Marking after the purchase is stored means a
    // failed purchase never leaves a list marked as bought.
    if (lista_cargada_) {
        try {
            db_.marcar_lista_comprada(*lista_cargada_);
        } catch (const ErrorValidacion&) {
            // The list was deleted meanwhile: the purchase stands and there is nothing left to mark.
        }
    }
    dialogos_qt::showinfo(QStringLiteral("Compra registrada"),
                          QStringLiteral("La compra se registró y el stock se actualizó."), this);
    carrito_.clear();
    lista_cargada_.reset();
    ui.notas->clear();
    dibujar_carrito();
    // The purchase changed stock and costs, so the results on screen are stale, and the history
    // lacks the new entry.
    buscar();
    cargar_historial();
    // The callback is optional, and calling an empty `std::function` would throw.
    if (on_cambio_) on_cambio_();
}

// Replaces the cart with a saved list instead of merging into it. Nothing is stored here: the
// lines can still be edited, and the purchase is made only through `registrar_compra`.
void TabCompras::cargar_lista(const Fila& lista, const Filas& detalle) {
    if (const auto id = lista.entero_opt(QStringLiteral("proveedor_id"))) {
        const int i = ui.proveedor->findData(*id);
        // When this changes the index, the connected signal runs `buscar` for the new supplier. If
        // the list has no supplier, or it is no longer in the combo, the current choice stays.
        if (i >= 0) ui.proveedor->setCurrentIndex(i);
    }
    carrito_.clear();
    // A list line may have no product. It enters the cart with an empty id, is drawn with the
    // out-of-catalogue mark and stops registration until it is removed. The estimated cost becomes
    // the unit cost.
    for (const Fila& d : detalle)
        carrito_.append({.producto_id = d.entero_opt(QStringLiteral("producto_id")),
                         .nombre = d.texto(QStringLiteral("nombre_producto")),
                         .cantidad = d.entero(QStringLiteral("cantidad")),
                         .costo_unitario = d.real(QStringLiteral("costo_estimado"))});
    const QString notas = lista.texto(QStringLiteral("notas"));
    // Notes already typed are overwritten only when the list brings its own.
    if (!notas.isEmpty()) ui.notas->setText(notas);
    lista_cargada_ = lista.entero_opt(COL_ID);
    dibujar_carrito();
}

// Prints the rows already loaded in the history model instead of querying again, so the report
// matches the supplier named in its heading.
void TabCompras::exportar() {
    const QImage imagen = reporte::generar_compras_imagen(
        reporte_salida_qt::nombre_negocio(db_), QStringLiteral("Proveedor: ") + ui.filtro->currentText(),
        ui.modelo_historial->filas(), 1150, reporte_salida_qt::logo_del_reporte(db_));
    reporte_salida_qt::mostrar_reporte(this, db_, imagen,
                                       QStringLiteral("compras_%1.pdf").arg(reporte_salida_qt::sello_de_tiempo()));
}

void TabCompras::abrir_listas() {
    // The callback captures `this`, which is fine because the dialog is local and `exec` blocks:
    // it cannot outlive this call.
    DialogoListasCompra d(this, db_, empleado_getter_,
                          [this](const Fila& lista, const Filas& detalle) { cargar_lista(lista, detalle); });
    d.exec();
}

// ---------------------------------------------------------------- quantity and cost

DialogoCantidadCosto::DialogoCantidadCosto(QWidget* padre, const Fila& producto) : QDialog(padre) {
    // Only collects a quantity and a cost for one product; it writes nothing. `agregar` reads both
    // values after the dialog is accepted.
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("📥"),
                                                .titulo = producto.texto(QStringLiteral("nombre")),
                                                .titulo_ventana = QStringLiteral("Agregar a la compra"),
                                                .ancho_minimo = 440});
    const double costo = producto.real(QStringLiteral("precio_costo"));
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Stock actual: %1  ·  costo actual: $%2")
                                             .arg(producto.entero(QStringLiteral("stock")))
                                             .arg(utilidades::formato_numero(costo)),
                                         QStringLiteral("ayuda"), this));
    cuerpo->addSpacing(6);
    cuerpo->addWidget(rotulo(QStringLiteral("Cantidad *"), this));
    ui.cantidad = new QSpinBox(this);
    // The minimum of 1 keeps zero and negative quantities out of lines added by hand.
    ui.cantidad->setRange(1, 1'000'000);
    ui.cantidad->setValue(1);
    cuerpo->addWidget(ui.cantidad);
    cuerpo->addWidget(rotulo(QStringLiteral("Costo unitario *"), this));
    ui.costo = campos_qt::campo_decimal(this, {.maximo = 1'000'000.0, .prefijo = QStringLiteral("$ ")});
    // Starts from the product's current cost, so accepting without touching it proposes no price
    // change.
    ui.costo->setValue(costo);
    cuerpo->addWidget(ui.costo);
    ui.agregar = marco_qt::boton(QStringLiteral("Agregar"), EXITO, [this] { accept(); });
    // Makes Enter confirm the dialog.
    ui.agregar->setDefault(true);
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones(
        {ui.agregar, marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); })}));
    // Focus plus selection lets the user type straight over the initial 1; without the selection,
    // typing 5 could end up as 15 or 51.
    ui.cantidad->setFocus();
    ui.cantidad->selectAll();
}

// Still readable after `exec` returns, because closing the dialog hides it and the object lives
// until `agregar` ends.
qint64 DialogoCantidadCosto::cantidad() const { return ui.cantidad->value(); }
double DialogoCantidadCosto::costo() const { return ui.costo->value(); }
