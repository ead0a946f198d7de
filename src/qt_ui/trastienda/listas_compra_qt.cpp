/*
 * Shows the saved shopping lists in one dialog and edits a single list in another, both over the
 * same database. Printing, deleting and passing a list on read its header and lines again by id,
 * so they work on stored data and not on the rows in the table. The editor keeps its lines in
 * items_: adding, suggesting, removing and emptying change that list in memory, dibujar_items()
 * rebuilds the table and the total from it, and guardar() hands the whole list to the database in
 * one call. The free functions hold the merging and cost rules the dialogs lean on.
 */
#include "qt_ui/trastienda/listas_compra_qt.h"

#include "documents/reporte.h"
#include "qt_ui/trastienda/compras_qt.h"
#include "qt_ui/kit/descarte_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace estilos_qt;
using tablas_qt::campo;

namespace {
const QString COL_ID = QStringLiteral("id");

QLabel* rotulo(const QString& texto, QWidget* padre) { return marco_qt::etiqueta(texto, QStringLiteral("etiqueta"), padre); }

QString pesos(double v) { return QStringLiteral("$") + utilidades::formato_numero(v); }

// A cost of 0 counts as no cost, the same reading that pesos_o_raya() and renglones_sin_costo()
// use.
bool tiene_costo(const std::optional<double>& c) { return c && *c != 0.0; }

// Sort key for numeric columns: compared as numbers 9 goes before 10, while as text "10" would go
// first. The column name is captured by value because the returned function outlives this call.
tablas_qt::Valor numero(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.real(columna)); };
}
// Sort key that keeps the text as stored, with no change of case.
tablas_qt::Valor texto_tal_cual(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.texto(columna)); };
}
// "$x" or "—" without a cost; its key is the amount, 0 without.
tablas_qt::Valor pesos_o_raya(const QString& columna) {
    return [columna](const Fila& f) {
        const double v = f.real(columna);
        return QVariant(v != 0.0 ? pesos(v) : QStringLiteral("—"));
    };
}
}  // namespace

namespace listas_compra_qt {

// With 2 pieces at $10 in the list, merging 3 more of that product at cost 0 leaves 5 at $10, and
// merging them at $12 leaves 5 at $12. A line without a product id skips the search, so two free
// lines with the same name stay apart.
void sumar_item(QList<RenglonListaCompra>& items, const RenglonListaCompra& nuevo) {
    if (nuevo.producto_id)
        for (RenglonListaCompra& r : items)
            if (r.producto_id == nuevo.producto_id) {
                // An empty quantity counts as 0 on either side, so the sum has a value even when
                // both were empty.
                r.cantidad = r.cantidad.value_or(0.0) + nuevo.cantidad.value_or(0.0);
                if (tiene_costo(nuevo.costo_estimado)) r.costo_estimado = nuevo.costo_estimado;
                return;
            }
    items.append(nuevo);
}

// Lines without a cost or a quantity add 0 instead of spoiling the sum: 3 pieces at $12.50 plus 4
// pieces with no cost give 37.50. The result is therefore a lower figure than the real one while
// costs are missing.
double total_estimado(const QList<RenglonListaCompra>& items) {
    double t = 0.0;
    for (const RenglonListaCompra& r : items) t += r.costo_estimado.value_or(0.0) * r.cantidad.value_or(0.0);
    return t;
}

// Works on rows read from the database, not on the editor's lines, because pasar() needs the count
// for a stored list.
int renglones_sin_costo(const Filas& detalle) {
    int n = 0;
    for (const Fila& d : detalle)
        if (d.real(QStringLiteral("costo_estimado")) == 0.0) ++n;
    return n;
}

}  // namespace listas_compra_qt

// ---------------------------------------------------------------- the saved lists

DialogoListasCompra::DialogoListasCompra(QWidget* padre, Database& db, EmpleadoGetter empleado_getter,
                                         PasarACompra on_pasar_a_compra)
    : DialogoQueCabe(padre), db_(db), empleado_getter_(std::move(empleado_getter)),
      on_pasar_(std::move(on_pasar_a_compra)) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("📝"), .titulo = QStringLiteral("Listas de compra")});
    auto* ayuda = marco_qt::etiqueta(QStringLiteral("Apunta aquí lo que te hace falta pedir. Guardar una lista no compra "
                                                    "nada ni mueve el stock: la compra se registra cuando tú decidas."),
                                     QStringLiteral("ayuda"), this);
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    auto* botones = new QHBoxLayout;
    botones->setSpacing(8);
    ui.nueva = marco_qt::boton(QStringLiteral("Nueva lista…"), EXITO, [this] { nueva(); });
    ui.abrir = marco_qt::boton(QStringLiteral("Abrir / editar"), PRIMARIO, [this] { abrir(); });
    ui.pasar = marco_qt::boton(QStringLiteral("Pasarla a la compra"), PRIMARIO, [this] { pasar(); });
    ui.imprimir = marco_qt::boton(QStringLiteral("🖨 Imprimir / PDF"), PRIMARIO, [this] { imprimir(); });
    ui.eliminar = marco_qt::boton(QStringLiteral("Eliminar"), PELIGRO, [this] { eliminar(); });
    for (QPushButton* b : {ui.nueva, ui.abrir, ui.pasar, ui.imprimir, ui.eliminar}) botones->addWidget(b);
    botones->addStretch();
    cuerpo->addLayout(botones);

    // Counts and amounts carry their own numeric sort key; the estimated cost in particular is
    // drawn as text with a "$" in front, which would not sort by amount.
    ui.modelo = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Lista"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 240},
         {.etiqueta = QStringLiteral("Proveedor"),
          .dibujar =
              [](const Fila& f) {
                  const QString n = f.texto(QStringLiteral("nombre_proveedor"));
                  return QVariant(n.isEmpty() ? QStringLiteral("—") : n);
              },
          .ancho = 190},
         {.etiqueta = QStringLiteral("Productos"), .dibujar = campo(QStringLiteral("renglones")), .ancho = 100,
          .ordenar = numero(QStringLiteral("renglones")), .centrada = true},
         {.etiqueta = QStringLiteral("Costo estimado"),
          .dibujar = [](const Fila& f) { return QVariant(pesos(f.real(QStringLiteral("total_estimado")))); },
          .ancho = 150, .ordenar = numero(QStringLiteral("total_estimado")), .centrada = true},
         {.etiqueta = QStringLiteral("Creada"),
          .dibujar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("fecha")).left(16)); }, .ancho = 150,
          .centrada = true},
         {.etiqueta = QStringLiteral("Estado"),
          .dibujar =
              [](const Fila& f) {
                  return QVariant(f.flag(QStringLiteral("comprada")) ? QStringLiteral("Comprada")
                                                                     : QStringLiteral("Pendiente"));
              },
          .ancho = 120, .centrada = true}},
        {}, nullptr, nullptr, this);
    // Keeps the sorting object next to the view: once the user sorts, the visible row number no
    // longer matches the model's, and elegida() needs orden_ to find the right row. A double click
    // opens the list.
    std::tie(ui.tabla, orden_) = tablas_qt::armar_tabla(ui.modelo, [this] { abrir(); });
    cuerpo->addWidget(ui.tabla, 1);
    cuerpo->addSpacing(6);
    cuerpo->addLayout(marco_qt::fila_de_botones({marco_qt::boton_cerrar(this)}));
    resize(1020, 600);
    recargar();
}

// Replaces the rows with a fresh read; called after each action that may have changed the stored
// lists.
void DialogoListasCompra::recargar() { ui.modelo->poner(db_.listar_listas_compra()); }

// Gives the id of the selected list, or nothing after telling the user to pick one, so callers
// just return when it is empty.
std::optional<qint64> DialogoListasCompra::elegida() {
    const auto f = tablas_qt::fila_elegida(ui.tabla, orden_, ui.modelo);
    if (!f) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige una lista primero."), this);
        return std::nullopt;
    }
    return f->entero(COL_ID);
}

// Passes no list id, which puts the editor in its "new" mode. The table is reloaded whether the
// editor was saved or cancelled.
void DialogoListasCompra::nueva() {
    DialogoEditarLista e(this, db_, std::nullopt, empleado_getter_);
    e.exec();
    recargar();
}

void DialogoListasCompra::abrir() {
    const auto id = elegida();
    if (!id) return;
    DialogoEditarLista e(this, db_, id, empleado_getter_);
    e.exec();
    recargar();
}

void DialogoListasCompra::eliminar() {
    const auto id = elegida();
    if (!id) return;
    // The row on screen may be out of date, so the list is read again before asking; if it is
    // gone, the table is reloaded to drop it. The lines are not needed here, and the cast to void
    // keeps the compiler from warning about them.
    const auto [lista, detalle] = db_.obtener_lista_compra(*id);
    (void)detalle;
    if (!lista) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Esa lista ya no existe."), this);
        recargar();
        return;
    }
    if (!dialogos_qt::askyesno(QStringLiteral("Eliminar lista"),
                               QStringLiteral("¿Eliminar la lista '%1'?\nEsto no se puede deshacer.")
                                   .arg(lista->texto(QStringLiteral("nombre"))),
                               this))
        return;
    // The user name is asked for at this moment through the getter, not stored when the dialog was
    // opened.
    db_.eliminar_lista_compra(*id, usuario_de(empleado_getter_));
    recargar();
}

void DialogoListasCompra::imprimir() {
    const auto id = elegida();
    if (!id) return;
    const auto [lista, detalle] = db_.obtener_lista_compra(*id);
    if (!lista) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Esa lista ya no existe."), this);
        recargar();
        return;
    }
    // The report is drawn from the header and lines just read, so it shows the list as saved.
    const QImage imagen = reporte::generar_lista_compra_imagen(reporte_salida_qt::nombre_negocio(db_), *lista, detalle,
                                                               1000, reporte_salida_qt::logo_del_reporte(db_));
    reporte_salida_qt::mostrar_reporte(this, db_, imagen,
                                       QStringLiteral("lista_compra_%1.pdf").arg(reporte_salida_qt::sello_de_tiempo()));
}

// Hands a stored list to the callback given at construction. That callback is optional, and
// calling an empty std::function throws, so it is tested together with the selection.
void DialogoListasCompra::pasar() {
    const auto id = elegida();
    if (!id || !on_pasar_) return;
    const auto [lista, detalle] = db_.obtener_lista_compra(*id);
    if (!lista) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Esa lista ya no existe."), this);
        recargar();
        return;
    }
    // Missing costs do not block the transfer, they only need a yes: a list of 5 lines with 2 at
    // cost 0 asks about 2 products, and a list with costs throughout goes straight on.
    if (const int sin_costo = listas_compra_qt::renglones_sin_costo(detalle); sin_costo > 0) {
        if (!dialogos_qt::askyesno(QStringLiteral("Faltan costos"),
                                   QStringLiteral("%1 producto(s) de la lista no traen costo. Van a entrar en $0.00 y hay "
                                                  "que corregirlos antes de registrar la compra.\n\n¿Pasarla de todos "
                                                  "modos?")
                                       .arg(sin_costo),
                                   this))
            return;
    }
    // The callback runs before the message because the message says the cart is already loaded.
    // Nothing here marks the list as bought or registers a purchase.
    on_pasar_(*lista, detalle);
    dialogos_qt::showinfo(QStringLiteral("Lista cargada"),
                          QStringLiteral("La lista quedó en el carrito de Compras. Revisa las cantidades y los costos, y "
                                         "ahí mismo registra la compra cuando estés listo."),
                          this);
    // Closes the dialog of lists so the user can go on with the cart.
    accept();
}

// ---------------------------------------------------------------- the editor

void DialogoEditarLista::reject() {
    // Cancelar calls this, and Qt also sends Escape and the window's close button through
    // reject(), so one check covers those ways out. When the answer is to stay, the base reject()
    // is not called and the dialog remains open.
    if (VigiaDeCambios::deja_cerrar(this)) DialogoQueCabe::reject();
}

DialogoEditarLista::DialogoEditarLista(QWidget* padre, Database& db, std::optional<qint64> lista_id,
                                       EmpleadoGetter empleado_getter)
    : DialogoQueCabe(padre), db_(db), lista_id_(lista_id), empleado_getter_(std::move(empleado_getter)) {
    // The lines live in items_ and not in an input field, so the change watch gets them as text,
    // one per row. An empty quantity or cost is written as -1 to tell it from 0: product 7 with 3
    // pieces gives "7|Arroz|3|-1" without a cost and "7|Arroz|3|0" with a cost of 0.
    new VigiaDeCambios(this, [this] {
        QStringList renglones;
        for (const RenglonListaCompra& r : items_)
            renglones << QStringLiteral("%1|%2|%3|%4")
                             .arg(r.producto_id.value_or(0))
                             .arg(r.nombre_producto)
                             .arg(r.cantidad.value_or(-1))
                             .arg(r.costo_estimado.value_or(-1));
        return renglones.join(QLatin1Char('\n'));
    });
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("📝"), .titulo = QStringLiteral("Lista de compra"),
               .titulo_ventana = lista_id ? QStringLiteral("Editar lista de compra") : QStringLiteral("Nueva lista de compra")});
    auto* f1 = new QHBoxLayout;
    ui.nombre = new QLineEdit(this);
    ui.proveedor = new QComboBox(this);
    ui.proveedor->setMinimumWidth(240);
    // Added without item data on purpose: currentData() is then an invalid QVariant, which
    // guardar() turns into "no supplier".
    ui.proveedor->addItem(listas_compra_qt::SIN_PROVEEDOR);
    for (const Fila& p : db_.listar_proveedores()) ui.proveedor->addItem(p.texto(QStringLiteral("nombre")), p.entero(COL_ID));
    f1->addWidget(rotulo(QStringLiteral("Nombre de la lista:"), this));
    f1->addWidget(ui.nombre, 1);
    f1->addSpacing(12);
    f1->addWidget(rotulo(QStringLiteral("Proveedor:"), this));
    f1->addWidget(ui.proveedor);
    cuerpo->addLayout(f1);

    auto* f2 = new QHBoxLayout;
    ui.busqueda = new QLineEdit(this);
    // The search text is not part of the list, so typing in it must not count as an unsaved
    // change.
    VigiaDeCambios::sin_contar(ui.busqueda);
    ui.sugerir = marco_qt::boton(QStringLiteral("Sugerir lo que está bajo mínimo"), EXITO, [this] { sugerir(); });
    f2->addWidget(rotulo(QStringLiteral("Buscar producto:"), this));
    f2->addWidget(ui.busqueda, 1);
    f2->addSpacing(12);
    f2->addWidget(ui.sugerir);
    cuerpo->addLayout(f2);

    ui.modelo_resultados = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Producto"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 420},
         {.etiqueta = QStringLiteral("Stock"), .dibujar = campo(QStringLiteral("stock")), .ancho = 100,
          .ordenar = numero(QStringLiteral("stock")), .centrada = true},
         {.etiqueta = QStringLiteral("Mínimo"), .dibujar = campo(QStringLiteral("stock_minimo")), .ancho = 100,
          .ordenar = numero(QStringLiteral("stock_minimo")), .centrada = true}},
        {}, nullptr, nullptr, this);
    std::tie(ui.resultados, orden_resultados_) = tablas_qt::armar_tabla(ui.modelo_resultados, [this] { agregar(); });
    ui.resultados->setMaximumHeight(170);
    cuerpo->addWidget(ui.resultados);

    auto* f4 = new QHBoxLayout;
    f4->setSpacing(8);
    ui.agregar = marco_qt::boton(QStringLiteral("Agregar a la lista ▼"), PRIMARIO, [this] { agregar(); });
    ui.quitar = marco_qt::boton_neutro(QStringLiteral("Quitar de la lista"), [this] { quitar(); });
    ui.vaciar = marco_qt::boton_neutro(QStringLiteral("Vaciar"), [this] { vaciar(); });
    f4->addWidget(ui.agregar);
    f4->addWidget(ui.quitar);
    f4->addWidget(ui.vaciar);
    f4->addStretch();
    cuerpo->addLayout(f4);

    ui.modelo_items = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Producto"), .dibujar = campo(QStringLiteral("nombre_producto")), .ancho = 340,
          .ordenar = texto_tal_cual(QStringLiteral("nombre_producto"))},
         {.etiqueta = QStringLiteral("Cantidad"), .dibujar = campo(QStringLiteral("cantidad")), .ancho = 110,
          .ordenar = numero(QStringLiteral("cantidad")), .centrada = true},
         {.etiqueta = QStringLiteral("Costo estimado"), .dibujar = pesos_o_raya(QStringLiteral("costo_estimado")),
          .ancho = 150, .ordenar = numero(QStringLiteral("costo_estimado")), .centrada = true},
         {.etiqueta = QStringLiteral("Subtotal"), .dibujar = pesos_o_raya(QStringLiteral("subtotal")), .ancho = 130,
          .ordenar = numero(QStringLiteral("subtotal")), .centrada = true}},
        {}, nullptr, nullptr, this);
    // No double-click action here, unlike the results table above; a line is taken out with its
    // button.
    std::tie(ui.tabla_items, orden_items_) = tablas_qt::armar_tabla(ui.modelo_items);
    cuerpo->addWidget(ui.tabla_items, 1);

    auto* f6 = new QHBoxLayout;
    ui.notas = new QLineEdit(this);
    ui.total = marco_qt::etiqueta(QString(), QString(), this);
    ui.total->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt;").arg(PT_MEDIANA));
    f6->addWidget(rotulo(QStringLiteral("Notas:"), this));
    f6->addWidget(ui.notas, 1);
    f6->addSpacing(16);
    f6->addWidget(ui.total);
    cuerpo->addLayout(f6);
    cuerpo->addSpacing(6);
    ui.guardar = marco_qt::boton(QStringLiteral("Guardar la lista"), EXITO, [this] { guardar(); });
    cuerpo->addLayout(marco_qt::fila_de_botones(
        {ui.guardar, marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); })}));
    resize(1000, 720);

    // Editing: the fields and items_ are filled from the stored list. For a new list this is
    // skipped and they stay empty.
    if (lista_id_) {
        const auto [lista, detalle] = db_.obtener_lista_compra(*lista_id_);
        if (lista) {
            ui.nombre->setText(lista->texto(QStringLiteral("nombre")));
            ui.notas->setText(lista->texto(QStringLiteral("notas")));
            if (const auto prov = lista->entero_opt(QStringLiteral("proveedor_id"))) {
                // Searches by supplier id, not by name; -1 means the id is not among the suppliers
                // offered in the combo.
                int i = ui.proveedor->findData(*prov);
                // A supplier no longer active stays the list's own, shown apart, until changed.
                if (i < 0) {
                    // Starts from the name that came with the list and prefers the supplier's own
                    // row when it can still be read.
                    QString nombre = lista->texto(QStringLiteral("nombre_proveedor"));
                    if (const auto s = db_.obtener_proveedor(*prov)) nombre = s->texto(QStringLiteral("nombre"));
                    if (!nombre.isEmpty()) {
                        // The id goes in as item data, so saving without touching the combo keeps
                        // the same supplier; the "(inactivo)" mark is display text only.
                        ui.proveedor->addItem(QStringLiteral("%1 (inactivo)").arg(nombre), *prov);
                        // addItem() appends, so the new entry is the last one.
                        i = ui.proveedor->count() - 1;
                    }
                }
                if (i >= 0) ui.proveedor->setCurrentIndex(i);
            }
            for (const Fila& d : detalle)
                items_.append({.producto_id = d.entero_opt(QStringLiteral("producto_id")),
                               .nombre_producto = d.texto(QStringLiteral("nombre_producto")),
                               .cantidad = d.real(QStringLiteral("cantidad")),
                               .costo_estimado = d.es_nulo(QStringLiteral("costo_estimado"))
                                                     ? std::nullopt
                                                     : std::optional<double>(d.real(QStringLiteral("costo_estimado")))});
        }
    }
    // Connected after the fields are filled. The two calls that follow do the first drawing by
    // hand: no text change has fired yet, and the total label was created empty.
    connect(ui.busqueda, &QLineEdit::textChanged, this, dialogos_qt::protegido(this, [this] { buscar(); }));
    buscar();
    dibujar_items();
    ui.busqueda->setFocus();
}

void DialogoEditarLista::buscar() {
    // Runs on each change of the search text, so the number of rows is capped at 30.
    ui.modelo_resultados->poner(db_.buscar_productos(ui.busqueda->text(), {.limite = listas_compra_qt::MAXIMO_RESULTADOS}));
}

// Rebuilds the table and the total from items_. Must be called after each change to that list,
// since the table holds copies and does not follow it.
void DialogoEditarLista::dibujar_items() {
    const QStringList columnas{QStringLiteral("indice"), QStringLiteral("nombre_producto"), QStringLiteral("cantidad"),
                               QStringLiteral("costo_estimado"), QStringLiteral("subtotal")};
    Filas filas;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const RenglonListaCompra& r = items_[i];
        // Empty values become 0, which the cost and subtotal columns draw as "—". With 3 pieces at
        // $12.50 the subtotal is 37.50; without a cost both columns show the dash.
        const double costo = r.costo_estimado.value_or(0.0);
        const double cantidad = r.cantidad.value_or(0.0);
        // The first column, "indice", is not displayed: it carries the line's position in items_
        // so that quitar() can find it however the table is sorted.
        filas.append(Fila(columnas, {QVariant(static_cast<qlonglong>(i)), r.nombre_producto,
                                     QVariant(static_cast<qlonglong>(cantidad)), costo, costo * cantidad}));
    }
    ui.modelo_items->poner(filas);
    ui.total->setText(QStringLiteral("Estimado: $") + utilidades::formato_numero(listas_compra_qt::total_estimado(items_)));
}

// Adds the product selected in the results, by button or double click. Without a selection it
// returns quietly, with no message.
void DialogoEditarLista::agregar() {
    const auto elegido = tablas_qt::fila_elegida(ui.resultados, orden_resultados_, ui.modelo_resultados);
    if (!elegido) return;
    // Read again by id, so the name stored in the line and the data given to the quantity dialog
    // come from the current product; if it no longer exists nothing is added.
    const auto producto = db_.obtener_producto(elegido->entero(COL_ID));
    if (!producto) return;
    DialogoCantidadCosto d(this, *producto);
    if (d.exec() != QDialog::Accepted) return;
    // Goes through the merge and not a plain append, so adding a product twice leaves one line
    // with the summed quantity.
    listas_compra_qt::sumar_item(items_, {.producto_id = producto->entero(COL_ID),
                                          .nombre_producto = producto->texto(QStringLiteral("nombre")),
                                          .cantidad = static_cast<double>(d.cantidad()),
                                          .costo_estimado = d.costo()});
    dibujar_items();
}

// Merges the store's proposal into the lines already written instead of replacing them. An empty
// proposal leaves the list as it was.
void DialogoEditarLista::sugerir() {
    const QList<RenglonListaCompra> propuesta = db_.sugerencia_lista_compra();
    if (propuesta.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Todo surtido"),
                              QStringLiteral("Ningún producto está en o por debajo de su mínimo."), this);
        return;
    }
    for (const RenglonListaCompra& r : propuesta) listas_compra_qt::sumar_item(items_, r);
    dibujar_items();
    dialogos_qt::showinfo(QStringLiteral("Listo"),
                          QStringLiteral("Se agregaron %1 producto(s) que están bajo su mínimo.\nRevisa las cantidades: "
                                         "se propone lo que falta para llegar al mínimo.")
                              .arg(propuesta.size()),
                          this);
}

void DialogoEditarLista::quitar() {
    const auto elegido = tablas_qt::fila_elegida(ui.tabla_items, orden_items_, ui.modelo_items);
    if (!elegido) return;
    // The index was set at the last redraw. Removing a line shifts the ones after it (taking out 1
    // turns 2 into 1), so the redraw below must follow to renumber them.
    items_.removeAt(elegido->entero(QStringLiteral("indice")));
    dibujar_items();
}

// Empties the lines in memory; a stored list keeps its own until guardar() succeeds.
void DialogoEditarLista::vaciar() {
    items_.clear();
    dibujar_items();
}

// Saves the fields and lines together. lista_id_ tells the store which case it is: empty for a new
// list, the list's id when editing.
void DialogoEditarLista::guardar() {
    const QVariant prov = ui.proveedor->currentData();
    try {
        guardada_id_ = db_.guardar_lista_compra(
            ui.nombre->text(), items_,
            {.proveedor_id = prov.isValid() ? std::optional<qint64>(prov.toLongLong()) : std::nullopt,
             .notas = ui.notas->text(), .empleado_usuario = usuario_de(empleado_getter_), .lista_id = lista_id_});
    } catch (const ErrorValidacion& e) {
        // A refused save keeps the dialog open with what was typed, and guardada_id_ is left
        // unassigned because the exception comes before the assignment.
        dialogos_qt::showerror(QStringLiteral("No se pudo guardar"), e.mensaje(), this);
        return;
    }
    dialogos_qt::showinfo(QStringLiteral("Lista guardada"),
                          QStringLiteral("Quedó guardada. No se compró nada ni se movió el stock: eso pasa hasta que "
                                         "registres la compra."),
                          this);
    // accept() does not pass through reject(), so a saved list closes without the question about
    // unsaved changes.
    accept();
}
