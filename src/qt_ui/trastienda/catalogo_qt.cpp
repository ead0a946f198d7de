/*
 * Lists the product catalogue with search, stock tints and export, and opens the dialogs that add,
 * edit, delete or restock a product. leer() turns the store's listing into three parallel lists
 * (rows, search texts, sort keys), and buscar() then answers the search box and the combo from
 * them without touching the store. After a sale, tras_vender() patches just the products sold and
 * falls back on a full refrescar() when more than the stock moved. The dialogs write to the store
 * themselves and close with accept() once the write went through, which makes the table read
 * again. The form remembers the stock it showed and whether the date was touched, so that a save
 * leaves alone what the user did not change.
 */
#include "qt_ui/trastienda/catalogo_qt.h"

#include "documents/reporte.h"
#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/descarte_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/limites_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "store/catalogo_comun.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <utility>

using namespace estilos_qt;
using namespace catalogo_comun;
using tablas_qt::campo;

namespace {
const QString COL_ID = QStringLiteral("id");
// The lowest date the form's picker accepts; it is not stored as a mark for a missing date.
const QString SIN_FECHA = QStringLiteral("1900-01-01");

// An untracked product shows a dash, whatever number its stock column holds.
QString texto_stock(const Fila& p) {
    return p.flag(QStringLiteral("controla_stock")) ? QString::number(p.entero(QStringLiteral("stock")))
                                                    : QStringLiteral("—");
}

// Sort key for text columns: without the lower case, "Zinc" would come before "aspirina", because
// capitals have lower code points.
tablas_qt::Valor minusculas(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.texto(columna).toLower()); };
}

// Display text for money. It must not be used to sort, since as text "100" comes before "20"; the
// price columns pair it with real().
tablas_qt::Valor dinero(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(utilidades::formato_numero(f.real(columna))); };
}

tablas_qt::Valor real(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.real(columna)); };
}

// The store's NOCASE order folds only ASCII letters: equal names keep its order with this key.
QString plegar_como_nocase(const QString& texto) {
    // Works on a copy and shifts just A to Z by 32, so 'A' (65) becomes 'a' (97) while 'Ñ' stays
    // as it is. Using toLower() here would fold 'Ñ' too and drift from the store's order.
    QString r = texto;
    for (QChar& c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return r;
}

// A date field that reads yyyy-MM-dd: the form shows it, anything else stays as stored.
std::optional<QDate> fecha_legible(const QString& texto) {
    // Reads the first ten characters, so a stored value with a time after the date is still
    // legible. Text that is empty or no real date gives nothing.
    const QDate d = QDate::fromString(texto.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}
}  // namespace

namespace catalogo_qt {

// The comparison is inclusive: stock 5 with minimum 5 is already low, and so is 0 with minimum 0.
// An untracked product is never low; alerta_stock is not consulted. Both the row tint and the sort
// group rest on this test.
bool stock_bajo(const Fila& p) {
    return p.flag(QStringLiteral("controla_stock")) &&
           p.entero(QStringLiteral("stock")) <= p.entero(QStringLiteral("stock_minimo"));
}

void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(
        QStringLiteral("productos"),
        [](const ContextoPantalla& c) {
            // The permissions are read once, when the page is built, and decide which buttons
            // exist at all. No change callback is passed here, so tras_cambio() has to check for
            // one.
            const PermisosCatalogo permisos{.puede_agregar_producto = c.permiso(QStringLiteral("agregar_producto")),
                                            .puede_editar_precios = c.permiso(QStringLiteral("editar_precios")),
                                            .puede_eliminar_producto = c.permiso(QStringLiteral("eliminar_producto"))};
            return pantallas_qt::pagina_de(new TabInventario(c, permisos));
        },
        {.tras_la_venta = true});
}

}  // namespace catalogo_qt

// ---------------------------------------------------------------- the catalogue

TabInventario::TabInventario(const ContextoPantalla& contexto, PermisosCatalogo permisos,
                             std::function<void()> on_cambio)
    : PantallaTabla(contexto), permisos_(permisos), on_cambio_(std::move(on_cambio)) {
    titulo = QStringLiteral("📦  Productos");
    ayuda_busqueda = QStringLiteral("(código, nombre, categoría…)");
    // Low stock is tested first, so a product that is both low and about to expire gets the
    // low-stock tint. clave_de_orden() uses the same precedence; change both together or the
    // colours will no longer match the groups of the list.
    fondo_fila = [this](const Fila& f) -> std::optional<QString> {
        if (catalogo_qt::stock_bajo(f))
            return oscuro ? catalogo_qt::FONDO_STOCK_BAJO_OSCURO : catalogo_qt::FONDO_STOCK_BAJO;
        if (por_vencer_.contains(f.entero(COL_ID)))
            return oscuro ? catalogo_qt::FONDO_VENCE_PRONTO_OSCURO : catalogo_qt::FONDO_VENCE_PRONTO;
        return std::nullopt;
    };
    // Run from this constructor's body and not the base's, so that any override it reaches is
    // already this class's own.
    armar();
    // A keystroke picks from the rows already read instead of reading 20,000 products again.
    disconnect(busqueda, &QLineEdit::textChanged, this, nullptr);
    // The disconnect above drops every link from this signal to this object, so it has to come
    // after armar() and before this line; placed later it would remove this connection as well.
    connect(busqueda, &QLineEdit::textChanged, this, dialogos_qt::protegido(this, [this] { filtrar(); }));

    auto* acciones = new QHBoxLayout;
    if (permisos_.puede_agregar_producto) {
        boton_agregar = boton_de_agregar(QStringLiteral("+ Agregar producto"), [this] { agregar(); });
        acciones->addWidget(boton_agregar);
    }
    // Exists whatever the permissions. It is created before boton_editar, which
    // al_cambiar_eleccion() takes as the sign that both can be used.
    boton_cantidad = boton(QStringLiteral("+ Agregar cantidad"), AZUL, [this] { agregar_cantidad(); },
                           QStringLiteral("white"), AZUL_OSCURO);
    boton_editar = boton_de_editar([this] { editar(); }, QStringLiteral("Editar producto completo"));
    acciones->addWidget(boton_cantidad);
    acciones->addWidget(boton_editar);
    if (permisos_.puede_eliminar_producto) {
        boton_eliminar = boton_de_eliminar([this] { eliminar(); }, QStringLiteral("Eliminar producto"));
        acciones->addWidget(boton_eliminar);
    }
    acciones->addStretch();
    pantalla_qt::segundo_renglon(this, acciones);
    // The selection model belongs to the model the view has now. Giving the table another model
    // later would create a new one, and this connection would have to be made again.
    connect(tabla->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            dialogos_qt::protegido(this, [this] { al_cambiar_eleccion(); }));
    // Sets the opening state: with no row chosen, the edit, quantity and delete buttons start
    // disabled.
    al_cambiar_eleccion();
}

// In each column `dibujar` gives the text shown and `ordenar` the value sorted by. They differ
// where the text would sort wrongly: prices and stock sort as numbers, so 9 comes before 10. The
// expiry date sorts as text, which is chronological for yyyy-MM-dd and puts products without a
// date at one end.
QList<Columna> TabInventario::columnas() {
    return {
        // A 13-digit barcode shows whole; the name gives way and elides.
        {.etiqueta = QStringLiteral("Código"), .dibujar = campo(QStringLiteral("codigo")), .ancho = 175,
         .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("codigo"))); }, .centrada = true,
         .muestra = QStringLiteral("8888888888888")},
        {.etiqueta = QStringLiteral("Nombre"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 230,
         .ordenar = minusculas(QStringLiteral("nombre"))},
        {.etiqueta = QStringLiteral("Categoría"), .dibujar = campo(QStringLiteral("categoria")), .ancho = 160,
         .ordenar = minusculas(QStringLiteral("categoria")), .centrada = true},
        {.etiqueta = QStringLiteral("Tipo"), .dibujar = campo(QStringLiteral("tipo_producto")), .ancho = 140,
         .ordenar = minusculas(QStringLiteral("tipo_producto")), .centrada = true},
        {.etiqueta = QStringLiteral("Costo"), .dibujar = dinero(QStringLiteral("precio_costo")), .ancho = 110,
         .ordenar = real(QStringLiteral("precio_costo")), .centrada = true},
        {.etiqueta = QStringLiteral("P. Venta"), .dibujar = dinero(QStringLiteral("precio_venta")), .ancho = 110,
         .ordenar = real(QStringLiteral("precio_venta")), .centrada = true},
        {.etiqueta = QStringLiteral("Stock"), .dibujar = [](const Fila& f) { return QVariant(texto_stock(f)); },
         .ancho = 100, .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("stock"))); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Mínimo"),
         .dibujar =
             [](const Fila& f) {
                 // Being untracked outranks having alerts off, and the number appears when both
                 // flags are on. These are the same texts the form offers in its minimum list.
                 if (!f.flag(QStringLiteral("controla_stock"))) return QVariant(TEXTO_OMITIR_STOCK);
                 if (!f.flag(QStringLiteral("alerta_stock"))) return QVariant(TEXTO_OMITIR_ALERTAS);
                 return QVariant(QString::number(f.entero(QStringLiteral("stock_minimo"))));
             },
         .ancho = 110, .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("stock_minimo"))); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Vencimiento"), .dibujar = campo(QStringLiteral("fecha_vencimiento")),
         .ancho = 150, .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("fecha_vencimiento"))); },
         .centrada = true},
    };
}

Filas TabInventario::buscar(const QString& texto) {
    // Without the combo, which poner_botones() creates, no filter on controlled products applies.
    const QString filtro = controlado ? controlado->currentText() : QStringLiteral("Todos");
    // The store's search rule, so that the screen lists what the store would find.
    const QString buscado = database::_clave_comparacion(texto.trimmed());
    Filas filas;
    for (qsizetype i = 0; i < todos_.size(); ++i) {
        const Fila& p = todos_[i];
        const bool es = p.flag(QStringLiteral("es_controlado"));
        if ((filtro == QStringLiteral("Sí") && !es) || (filtro == QLatin1String("No") && es)) continue;
        if (!buscado.isEmpty() && !buscables_[i].contains(buscado)) continue;
        filas.append(p);
    }
    return filas;
}

// Builds the key that orders the list: 0 for low stock, 1 for about to expire, 2 for the rest,
// then the name. A product with stock 3 and minimum 5 falls in group 0 even if it also expires
// soon. The id tells apart two products with the same name. It reads por_vencer_, which must be up
// to date before any key is made.
TabInventario::ClaveDeOrden TabInventario::clave_de_orden(const Fila& p) const {
    const qint64 id = p.entero(COL_ID);
    const QString nombre = p.texto(QStringLiteral("nombre"));
    return {.grupo = catalogo_qt::stock_bajo(p) ? 0 : por_vencer_.contains(id) ? 1 : 2,
            .nombre = nombre.toLower(),
            .nocase = plegar_como_nocase(nombre).toUtf8(),
            .id = id};
}

namespace {
// A separator no typed text holds, so a match never spans two fields.
QString buscable_de(const Fila& p) {
    // With the separator, a product named "Gel" with code "12" is not found by "gel12", which a
    // plain concatenation would have matched. The text goes through the same comparison key as the
    // typed search, so both sides are compared in the same form.
    return database::_clave_comparacion(p.texto(QStringLiteral("nombre")) + QChar(1) + p.texto(QStringLiteral("codigo")) +
                                        QChar(1) + p.texto(QStringLiteral("categoria")));
}
}  // namespace

// Refreshes the cached lists from the store but paints nothing; refrescar() follows it with
// filtrar(). All the lists are replaced together, so an index means the same product in each.
void TabInventario::leer() {
    Filas vencen = db.productos_por_vencer(catalogo_qt::DIAS_POR_VENCER);
    Filas leidas = db.buscar_productos();
    // The store hands back the very listings it kept while nothing moved: what was worked out from
    // them still holds (a repaint reads 40,000 products again at ten years).
    const bool igual =
        misma_lectura(leidas, leidas_) && (vencen.isEmpty() ? vencen_.isEmpty() : misma_lectura(vencen, vencen_));
    // Kept even when nothing changed, so the next call compares against the listing handed back
    // last.
    leidas_ = leidas;
    vencen_ = vencen;
    if (igual) return;
    // Filled before the loop below, because clave_de_orden() looks here to tell group 1 from group
    // 2.
    por_vencer_.clear();
    for (const Fila& p : std::as_const(vencen)) por_vencer_.insert(p.entero(COL_ID));
    QList<ClaveDeOrden> claves;
    claves.reserve(leidas.size());
    for (const Fila& p : leidas) claves.append(clave_de_orden(p));
    QList<qsizetype> orden(leidas.size());
    std::iota(orden.begin(), orden.end(), 0);
    std::sort(orden.begin(), orden.end(), [&](qsizetype a, qsizetype b) { return claves[a] < claves[b]; });
    todos_.clear();
    buscables_.clear();
    claves_.clear();
    todos_.reserve(leidas.size());
    buscables_.reserve(leidas.size());
    claves_.reserve(leidas.size());
    for (qsizetype i : orden) {
        todos_.append(leidas[i]);
        buscables_.append(buscable_de(leidas[i]));
        // Moving is possible because each position appears once in `orden` and the sort, which
        // compared these keys, has finished.
        claves_.append(std::move(claves[i]));
    }
}

// Updates the given products in place after a sale. False means the cached lists cannot be patched
// and the caller must run refrescar(); by then some of the earlier ids may already have been
// replaced, so the result must not be ignored.
bool TabInventario::releer_productos(const QSet<qint64>& ids) {
    bool movido = false;
    QList<Fila> cambiados;
    for (const qint64 id : ids) {
        qsizetype i = 0;
        while (i < todos_.size() && claves_[i].id != id) ++i;
        if (i == todos_.size()) return false;  // not listed: added or brought back meanwhile
        const std::optional<Fila> nuevo = db.obtener_producto(id);
        // A product that is gone or no longer active should leave the list, which a patch of one
        // row does not do.
        if (!nuevo || !nuevo->flag(QStringLiteral("activo"))) return false;
        // Only the stock may differ: a name, code, date or flag changed meanwhile (by the phone, say)
        // moves what the search, the tints and the expiring set were worked out from.
        const Fila& viejo = todos_[i];
        // The values below are compared by position, which means something only if both rows have
        // the same columns in the same order.
        if (nuevo->columnas() != viejo.columnas()) return false;
        const qsizetype p_stock = viejo.columnas().indexOf(QStringLiteral("stock"));
        for (qsizetype c = 0; c < viejo.columnas().size(); ++c)
            if (c != p_stock && nuevo->valores().at(c) != viejo.valores().at(c)) return false;
        // The name and the expiring set are unchanged at this point, so the new key can differ
        // from the old one just in its group.
        ClaveDeOrden clave = clave_de_orden(*nuevo);
        // With minimum 5, a sale that takes the stock from 8 to 6 leaves the key equal and the row
        // stays put. From 6 to 5 the group becomes 0 and the row has to move up.
        if (clave == claves_[i]) {
            todos_[i] = *nuevo;
        } else {
            // It crossed its minimum: it moves between the urgency groups.
            todos_.removeAt(i);
            // The search text is carried over and not rebuilt: name, code and category were just
            // found equal.
            const QString buscable = buscables_.takeAt(i);
            claves_.removeAt(i);
            // Searched after the old entry was taken out, so claves_ is still sorted and j is the
            // right position in all three shortened lists. Looking before the removal could give
            // an index one too high.
            const qsizetype j = std::lower_bound(claves_.cbegin(), claves_.cend(), clave) - claves_.cbegin();
            todos_.insert(j, *nuevo);
            buscables_.insert(j, buscable);
            claves_.insert(j, std::move(clave));
            movido = true;
        }
        cambiados.append(*nuevo);
    }
    if (movido) {
        filtrar();  // the listed order changed
        return true;
    }
    // Same rows in the same order: each changes in place, so the selection and a column sort stay.
    for (const Fila& f : std::as_const(cambiados)) {
        const qint64 id = f.entero(COL_ID);
        const Filas& mostradas = modelo->filas();
        for (int r = 0; r < mostradas.size(); ++r)
            if (mostradas[r].entero(COL_ID) == id) {
                modelo->cambiar_fila(r, f);
                break;
            }
    }
    // The footer shows the chosen product's stock, which may be one of those just changed.
    al_cambiar_eleccion();
    return true;
}

// Called with the sale's id, or with nothing when there is no sale to look up. Each way out ends
// in a current list: either the sold products are patched or everything is read again.
void TabInventario::tras_vender(std::optional<qint64> venta_id) {
    // A return does not say which products it restocked.
    if (!venta_id) return refrescar();
    const VentaConDetalle venta = db.obtener_venta(*venta_id);
    if (!venta.venta) return refrescar();
    // A set, so a product sold on two lines of the ticket is read once. Lines without a product id
    // have no stock to update and are skipped.
    QSet<qint64> ids;
    for (const Fila& renglon : venta.detalle)
        if (const auto id = renglon.entero_opt(QStringLiteral("producto_id"))) ids.insert(*id);
    if (!releer_productos(ids)) refrescar();
}

// Applies the search and the combo to the rows already in memory. The base version is named
// explicitly because this class's own refrescar() calls filtrar(), and a plain call would never
// end.
void TabInventario::filtrar() {
    PantallaTabla::refrescar();
    al_cambiar_eleccion();
}

void TabInventario::poner_botones(QHBoxLayout* b) {
    b->addWidget(marco_qt::etiqueta(QStringLiteral("Controlado:"), QStringLiteral("etiqueta"), this));
    controlado = new QComboBox(this);
    controlado->addItems({QStringLiteral("Todos"), QStringLiteral("Sí"), QStringLiteral("No")});
    // Connected after the entries are added: the first one makes the index go from -1 to 0, which
    // would already run filtrar() while the screen is being built.
    connect(controlado, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { filtrar(); }));
    b->addWidget(controlado);
    b->addSpacing(10);
    boton_exportar = boton(QStringLiteral("📄 Exportar"), PRIMARIO, [this] { exportar(); });
    b->addWidget(boton_exportar);
}

// The full refresh, store first and then the table. Use filtrar() when just the search or the
// combo changed.
void TabInventario::refrescar() {
    leer();
    filtrar();
}

// The row list is ignored: the footer speaks of the chosen product, or invites the user to choose
// one.
QString TabInventario::texto_pie(const Filas&) {
    const auto p = fila_elegida();
    if (!p) return QStringLiteral("Elige un producto de la lista (doble clic para editarlo).");
    return QStringLiteral("%1  |  Stock actual: %2").arg(p->texto(QStringLiteral("nombre")), texto_stock(*p));
}

// Brings the buttons and the footer in line with the selection. It has to be called by hand after
// the rows change, since new data under the same selection gives no selection signal.
void TabInventario::al_cambiar_eleccion() {
    if (!boton_editar) return;  // still being built
    const auto p = fila_elegida();
    boton_editar->setEnabled(p.has_value());
    // Missing when the employee may not delete products.
    if (boton_eliminar) boton_eliminar->setEnabled(p.has_value());
    // Adding a quantity makes sense just for a product whose stock is tracked.
    boton_cantidad->setEnabled(p && p->flag(QStringLiteral("controla_stock")));
    pie->setText(texto_pie(modelo->filas()));
}

void TabInventario::al_doble_clic() { editar(); }

// Reads the chosen product again, so that a dialog opens on what the store holds now and not on a
// row listed some time ago. It returns nothing without a selection, after telling the user, or
// when the store no longer has the product; callers stop in both cases.
std::optional<Fila> TabInventario::elegido_releido() {
    const auto elegida = fila_elegida();
    if (!elegida) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona un producto primero."), this);
        return std::nullopt;
    }
    return db.obtener_producto(elegida->entero(COL_ID));
}

void TabInventario::tras_cambio() {
    refrescar();
    if (on_cambio_) on_cambio_();
}

// A new product is saved without the confirmation question that editar() asks for.
void TabInventario::agregar() {
    FormularioProducto f(this, db, std::nullopt, permisos_.puede_editar_precios, false, empleado_getter);
    if (f.exec() == QDialog::Accepted) tras_cambio();
}

void TabInventario::editar() {
    const auto p = elegido_releido();
    if (!p) return;
    FormularioProducto f(this, db, p, permisos_.puede_editar_precios, true, empleado_getter);
    if (f.exec() == QDialog::Accepted) tras_cambio();
}

void TabInventario::agregar_cantidad() {
    const auto p = elegido_releido();
    if (!p) return;
    VentanaAgregarStock v(this, db, *p, empleado_getter);
    if (v.exec() == QDialog::Accepted) tras_cambio();
}

void TabInventario::eliminar() {
    // The question shows the name as it is now in the store, not as it was listed.
    const auto p = elegido_releido();
    if (!p) return;
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"),
                               QStringLiteral("¿Eliminar '%1'?").arg(p->texto(QStringLiteral("nombre"))), this))
        return;
    db.eliminar_producto(p->entero(COL_ID), usuario_de(empleado_getter));
    // Cleared before the list is read again, so no selection is left standing on the row of the
    // deleted product.
    tabla->clearSelection();
    tras_cambio();
}

// Describes the active filters for the report heading, for example: Búsqueda: "gel"  |
// Controlado: Sí. The search part is left out when the box is blank.
QString TabInventario::texto_del_filtro() const {
    QStringList partes;
    const QString t = busqueda->text().trimmed();
    if (!t.isEmpty()) partes << QStringLiteral("Búsqueda: \"%1\"").arg(t);
    partes << QStringLiteral("Controlado: %1").arg(controlado->currentText());
    return partes.join(QStringLiteral("  |  "));
}

void TabInventario::exportar() {
    // The rows as the table shows them now, a column sort included.
    Filas filas;
    // Row r of the proxy is what the user sees at that height; mapToSource() finds its place in
    // the model, whose own order ignores the column sort.
    for (int r = 0; r < proxy->rowCount(); ++r)
        if (auto f = modelo->fila(proxy->mapToSource(proxy->index(r, 0)).row())) filas.append(*f);
    const QImage imagen =
        reporte::generar_inventario_imagen(reporte_salida_qt::nombre_negocio(db), texto_del_filtro(), filas, por_vencer_, 1150,
                                  reporte_salida_qt::logo_del_reporte(db));
    reporte_salida_qt::mostrar_reporte(this, db, imagen,
                                       QStringLiteral("inventario_%1.pdf").arg(reporte_salida_qt::sello_de_tiempo()));
}

// ---------------------------------------------------------------- the product form

void FormularioProducto::reject() {
    if (VigiaDeCambios::deja_cerrar(this)) QDialog::reject();
}

// Builds the form for a new product when `producto` is empty, or for editing the one given. The
// order is deliberate: first the fields, then their opening values, and the signals last, so that
// filling the form does not count as a change made by the user.
FormularioProducto::FormularioProducto(QWidget* padre, Database& db, const std::optional<Fila>& producto,
                                       bool puede_editar_precios, bool confirmar_antes_guardar,
                                       EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), producto_(producto), confirmar_(confirmar_antes_guardar),
      empleado_getter_(std::move(empleado_getter)) {
    new VigiaDeCambios(this);
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("💊"),
               .titulo = producto ? QStringLiteral("Editar producto") : QStringLiteral("Agregar producto"),
               .ancho_minimo = 760});
    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(18);
    int n = 0;
    // Lays the fields out two to a line, each label above its control. The sixth call has n = 5,
    // so its label goes to grid row 4, column 1, and its control to row 5. The order of the calls
    // below is therefore the order on screen.
    auto poner = [&](const QString& etiqueta, bool requerido, QWidget* control) {
        const int fila = (n / 2) * 2;
        const int col = n % 2;
        rejilla->addWidget(marco_qt::etiqueta(etiqueta + (requerido ? QStringLiteral(" *") : QStringLiteral("  (Opcional)")),
                                              QStringLiteral("etiqueta"), this),
                           fila, col);
        rejilla->addWidget(control, fila + 1, col);
        ++n;
    };
    ui.codigo = new QLineEdit(this);
    ui.nombre = new QLineEdit(this);
    ui.descripcion = new QLineEdit(this);
    ui.categoria = new QComboBox(this);
    ui.categoria->setEditable(true);
    // Pressing Enter on a typed category must not add it to the list by itself; new ones go
    // through the store, in resolver_categoria() or the new-category dialog.
    ui.categoria->setInsertPolicy(QComboBox::NoInsert);
    ui.tipo = new QComboBox(this);
    ui.lote = new QLineEdit(this);
    ui.costo = campos_qt::campo_decimal(this, {.maximo = 10'000'000.0});
    ui.venta = campos_qt::campo_decimal(this, {.maximo = 10'000'000.0});
    ui.stock = new QSpinBox(this);
    ui.stock->setRange(0, 1'000'000);
    ui.minimo = new QComboBox(this);
    ui.proveedor = new QComboBox(this);
    ui.controlado = new QComboBox(this);
    // The store's limits: a field stops where the store would refuse.
    limites_qt::limitar(ui.codigo, utilidades::LARGO_NOMBRE);
    limites_qt::limitar(ui.nombre, utilidades::LARGO_NOMBRE_PRODUCTO);
    limites_qt::limitar(ui.descripcion, utilidades::LARGO_TEXTO);
    limites_qt::limitar(ui.categoria, utilidades::LARGO_NOMBRE);
    limites_qt::limitar(ui.lote, utilidades::LARGO_NOMBRE);
    poner(QStringLiteral("Código / SKU"), true, ui.codigo);
    poner(QStringLiteral("Nombre"), true, ui.nombre);
    poner(QStringLiteral("Descripción"), false, ui.descripcion);
    poner(QStringLiteral("Categoría"), false, ui.categoria);
    poner(QStringLiteral("Tipo de producto"), false, ui.tipo);
    poner(QStringLiteral("Lote"), false, ui.lote);
    poner(QStringLiteral("Precio de costo"), true, ui.costo);
    poner(QStringLiteral("Precio de venta"), true, ui.venta);
    poner(QStringLiteral("Stock inicial"), true, ui.stock);
    poner(QStringLiteral("Stock mínimo (alerta)"), true, ui.minimo);
    poner(QStringLiteral("Proveedor"), false, ui.proveedor);
    poner(QStringLiteral("¿Medicamento controlado?"), true, ui.controlado);
    cuerpo->addLayout(rejilla);

    ui.tiene_vencimiento = new QCheckBox(QStringLiteral("Tiene fecha de vencimiento"), this);
    ui.vencimiento = new QDateEdit(this);
    ui.vencimiento->setCalendarPopup(true);
    ui.vencimiento->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ui.vencimiento->setMinimumDate(QDate::fromString(SIN_FECHA, QStringLiteral("yyyy-MM-dd")));
    ui.vencimiento->setDate(QDate::currentDate());
    auto* fila_fecha = new QHBoxLayout;
    fila_fecha->addWidget(ui.tiene_vencimiento);
    fila_fecha->addWidget(ui.vencimiento);
    fila_fecha->addStretch();
    cuerpo->addSpacing(6);
    cuerpo->addLayout(fila_fecha);

    ui.guardar = marco_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); });
    cuerpo->addSpacing(10);
    cuerpo->addLayout(marco_qt::fila_de_botones(
        {ui.guardar, marco_qt::boton(QStringLiteral("Cancelar"), FONDO_ALT, [this] { reject(); },
                                     {.color_texto = QStringLiteral("#333333")})}));

    // Opening values; whatever the pickers cannot show becomes an extra entry, so saving rewrites nothing.
    const Fila p = producto.value_or(Fila());
    ui.codigo->setText(p.texto(QStringLiteral("codigo")));
    ui.nombre->setText(p.texto(QStringLiteral("nombre")));
    ui.descripcion->setText(p.texto(QStringLiteral("descripcion")));
    ui.lote->setText(p.texto(QStringLiteral("lote")));
    categoria_recordada_ = p.texto(QStringLiteral("categoria"));
    // Set before the list is filled, because llenar_categorias() keeps whatever text the box has
    // at that moment.
    ui.categoria->setEditText(categoria_recordada_);
    llenar_categorias();

    ui.tipo->addItem(QString());
    ui.tipo->addItems(OPCIONES_TIPO_PRODUCTO);
    const QString tipo = p.texto(QStringLiteral("tipo_producto"));
    // This combo is not editable, so setCurrentText() ignores a text it does not list. Without the
    // extra entry an unlisted type would show as blank and be saved as blank.
    if (!tipo.isEmpty() && ui.tipo->findText(tipo) < 0) ui.tipo->addItem(tipo);
    ui.tipo->setCurrentText(tipo);

    ui.costo->setValue(p.real(QStringLiteral("precio_costo")));
    ui.venta->setValue(p.real(QStringLiteral("precio_venta")));
    // Without the permission the prices can be seen but not changed. guardar() still reads both
    // fields, so they must hold the stored prices even when disabled.
    ui.costo->setEnabled(puede_editar_precios);
    ui.venta->setEnabled(puede_editar_precios);

    ui.minimo->addItems(OPCIONES_STOCK_MINIMO);
    if (!producto) {
        // A new product starts untracked, which locks its stock at 0 until another entry of the
        // minimum list is chosen.
        ui.minimo->setCurrentText(TEXTO_OMITIR_STOCK);
    } else if (!p.flag(QStringLiteral("controla_stock"))) {
        ui.minimo->setCurrentText(TEXTO_OMITIR_STOCK);
    } else if (!p.flag(QStringLiteral("alerta_stock"))) {
        ui.minimo->setCurrentText(TEXTO_OMITIR_ALERTAS);
    } else {
        const qint64 m = p.entero(QStringLiteral("stock_minimo"));
        const QString texto = QString::number(m);
        // guardar() takes the minimum from the text of this combo, so a stored value that is not
        // among the options needs an entry of its own or it would be lost on saving.
        if (ui.minimo->findText(texto) < 0) ui.minimo->insertItem(m < 1 ? 0 : 8, texto);
        ui.minimo->setCurrentText(texto);
    }
    // The figure guardar() compares with to know whether the user changed the stock. It is taken
    // from the row and not from the spin box, which may be set to 0 further down.
    stock_mostrado_ = p.entero(QStringLiteral("stock"));
    ui.stock->setValue(static_cast<int>(stock_mostrado_));

    // This entry carries no data, and guardar() reads that as no supplier.
    ui.proveedor->addItem(QStringLiteral("(Ninguno)"));
    for (const Fila& s : db_.listar_proveedores())
        ui.proveedor->addItem(s.texto(QStringLiteral("nombre")), s.entero(COL_ID));
    if (const auto id = p.entero_opt(QStringLiteral("proveedor_id"))) {
        int i = ui.proveedor->findData(*id);
        // The product's supplier is not in the listing. It is added with its id so that the combo
        // can stay on it; otherwise the form would show "(Ninguno)" and a save would drop the
        // link. The id stands in for the name when the supplier itself is not found.
        if (i < 0) {
            const auto s = db_.obtener_proveedor(*id);
            ui.proveedor->addItem(QStringLiteral("%1 (inactivo)")
                                      .arg(s ? s->texto(QStringLiteral("nombre")) : QStringLiteral("id %1").arg(*id)),
                                  *id);
            i = ui.proveedor->count() - 1;
        }
        ui.proveedor->setCurrentIndex(i);
    }

    ui.controlado->addItems({QStringLiteral("Ninguno"), QStringLiteral("No"), QStringLiteral("Sí")});
    // A new product stays on "Ninguno", which guardar() refuses, so somebody has to answer the
    // question. When editing, the stored flag gives "Sí" (2) or "No" (1).
    if (producto) ui.controlado->setCurrentIndex(p.flag(QStringLiteral("es_controlado")) ? 2 : 1);

    // A stored date that cannot be read leaves the box unticked, but its text is not lost:
    // guardar() writes it back as long as the date controls are not touched.
    if (const auto fecha = fecha_legible(p.texto(QStringLiteral("fecha_vencimiento")))) {
        ui.tiene_vencimiento->setChecked(true);
        ui.vencimiento->setDate(*fecha);
    }
    ui.vencimiento->setEnabled(ui.tiene_vencimiento->isChecked());

    // Connected after the opening date is set; earlier, loading the product would already mark the
    // date as touched.
    connect(ui.tiene_vencimiento, &QCheckBox::toggled, this, [this](bool v) {
        ui.vencimiento->setEnabled(v);
        fecha_tocada_ = true;
    });
    connect(ui.vencimiento, &QDateEdit::dateChanged, this, [this] { fecha_tocada_ = true; });
    connect(ui.minimo, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { al_cambiar_minimo(); }));
    // activated fires when the user picks an entry, not when code changes the box, so refilling
    // the list does not open the new-category dialog.
    connect(ui.categoria, &QComboBox::activated, this,
            [this](int i) { dialogos_qt::protegido(this, [this, i] { al_elegir_categoria(i); })(); });
    // Run by hand once, because the minimum was chosen before its signal was connected.
    al_cambiar_minimo();
    ui.codigo->setFocus();
}

// Fills the list again without losing what the box says: clear() empties the edit text too, so it
// is saved first and put back last. Signals are blocked meanwhile, so nobody hears of the passing
// values.
void FormularioProducto::llenar_categorias() {
    const QString actual = ui.categoria->currentText();
    const QSignalBlocker bloqueo(ui.categoria);
    ui.categoria->clear();
    ui.categoria->addItems(categorias_disponibles(db_));
    ui.categoria->addItem(TEXTO_NUEVA_CATEGORIA);
    ui.categoria->setEditText(actual);
}

// The last entry of the list is an action and not a category. Choosing it opens the dialog; any
// other choice is just remembered.
void FormularioProducto::al_elegir_categoria(int indice) {
    if (ui.categoria->itemText(indice) != TEXTO_NUEVA_CATEGORIA) {
        categoria_recordada_ = ui.categoria->itemText(indice);
        return;
    }
    // Puts the earlier category back before the dialog opens, so that cancelling leaves that one
    // in the box and not the text of the action.
    ui.categoria->setEditText(categoria_recordada_);
    DialogoNuevaCategoria d(this, db_);
    if (d.exec() != QDialog::Accepted || d.resultado().isEmpty()) return;
    categoria_recordada_ = d.resultado();
    ui.categoria->setEditText(categoria_recordada_);
    // Comes after the new text is set, since the refill keeps the current text; the new category
    // then appears in the list as well.
    llenar_categorias();
}

void FormularioProducto::al_cambiar_minimo() {
    const bool sin_stock = ui.minimo->currentText() == TEXTO_OMITIR_STOCK;
    // An untracked product keeps no stock. Going back to a tracked option unlocks the field but
    // does not bring back the number it had.
    if (sin_stock) ui.stock->setValue(0);
    ui.stock->setEnabled(!sin_stock);
}

// Gives the category to save. An empty text means the product has none; no value at all means the
// user said no or the store refused, and the save must stop. A category accepted here is stored at
// once, before the product is.
std::optional<QString> FormularioProducto::resolver_categoria() {
    const QString texto = ui.categoria->currentText().trimmed();
    if (texto.isEmpty() || texto == TEXTO_NUEVA_CATEGORIA) return QString();
    const QStringList disponibles = categorias_disponibles(db_);
    // A category that matches a listed one is saved with the listed spelling, so the list does not
    // gather variants of one name.
    if (const auto igual = categoria_equivalente(texto, disponibles)) return *igual;
    if (!dialogos_qt::askyesno(QStringLiteral("Categoría nueva"),
                               QStringLiteral("«%1» no está en la lista.\n\n¿La agrego para los próximos productos?").arg(texto),
                               this))
        return std::nullopt;
    QString guardada;
    try {
        guardada = db_.agregar_categoria_propia(texto, OPCIONES_CATEGORIA);
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo crear"), e.mensaje(), this);
        return std::nullopt;
    }
    ui.categoria->setEditText(guardada);
    categoria_recordada_ = guardada;
    llenar_categorias();
    return guardada;
}

// Checks the form, asks what has to be asked and writes the product. Each failed check or error
// leaves the dialog open with the typed data, so the user can correct it and try again.
void FormularioProducto::guardar() {
    const QString codigo = ui.codigo->text().trimmed();
    const QString nombre = ui.nombre->text().trimmed();
    if (codigo.isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Falta un dato"), QStringLiteral("El código / SKU es obligatorio."), this);
        return;
    }
    if (ui.controlado->currentText() == QLatin1String("Ninguno")) {
        dialogos_qt::showerror(QStringLiteral("Falta un dato"),
                               QStringLiteral("Elige si el producto es medicamento controlado o no (\"No\" o \"Sí\") "
                                              "antes de guardar."),
                               this);
        return;
    }
    const std::optional<qint64> id = producto_ ? producto_->entero_opt(COL_ID) : std::nullopt;
    // The product being edited may keep its own code. A new one has no id and compares with -1, so
    // whichever product holds the code counts as another.
    if (const auto otro = db_.producto_por_codigo_cualquiera(codigo); otro && otro->entero(COL_ID) != id.value_or(-1)) {
        dialogos_qt::showerror(QStringLiteral("Código duplicado"),
                               QStringLiteral("El código '%1' ya pertenece al producto '%2'.")
                                   .arg(codigo, otro->texto(QStringLiteral("nombre"))),
                               this);
        return;
    }
    if (nombre.isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), QStringLiteral("El nombre del producto es obligatorio."),
                               this);
        return;
    }
    if (confirmar_ && !dialogos_qt::askyesno(QStringLiteral("Confirmar"),
                                             QStringLiteral("¿Guardar los cambios del producto '%1'?").arg(nombre), this))
        return;
    // Last of the questions, because it can store a new category: the checks above and the
    // confirmation have already passed.
    const auto categoria = resolver_categoria();
    if (!categoria) return;

    const auto [controla, alerta] = banderas_de_stock(ui.minimo->currentText());
    // Stock counts just for a tracked product and the minimum just for one with alerts: choosing
    // "5" gives minimum 5, while either of the two omit texts gives 0.
    const qint64 stock = controla ? ui.stock->value() : 0;
    const qint64 minimo = alerta ? ui.minimo->currentText().toLongLong() : 0;
    QString fecha = ui.tiene_vencimiento->isChecked() ? ui.vencimiento->date().toString(QStringLiteral("yyyy-MM-dd"))
                                                      : QString();
    const Fila p = producto_.value_or(Fila());
    // An untouched date goes back exactly as it was stored, even if the picker could not show it.
    if (producto_ && !fecha_tocada_) fecha = p.texto(QStringLiteral("fecha_vencimiento"));
    const QVariant dato_proveedor = ui.proveedor->currentData();
    const std::optional<qint64> proveedor_id =
        dato_proveedor.isValid() ? std::optional<qint64>(dato_proveedor.toLongLong()) : std::nullopt;
    const QString tipo = ui.tipo->currentText();
    const bool es_controlado = ui.controlado->currentText() == QStringLiteral("Sí");
    try {
        if (id) {
            // Say the form opened with 12 and a sale has since left 10. If just the name was
            // edited, the field still equals 12 and the store is asked to keep its own figure. If
            // the user typed 20, the 12 goes along, so that the store can tell the stock has moved
            // and refuse.
            const bool tocado = stock != stock_mostrado_;
            // The supplier text and the two `clave` values have no field in this form; they are
            // passed back from the row so that an edit does not blank them.
            db_.editar_producto(*id, codigo, nombre, ui.descripcion->text().trimmed(), *categoria, ui.costo->value(),
                                ui.venta->value(), stock, minimo, fecha, p.texto(QStringLiteral("proveedor")),
                                ui.lote->text().trimmed(),
                                {.tipo_producto = tipo, .es_controlado = es_controlado,
                                 .empleado_usuario = usuario_de(empleado_getter_), .proveedor_id = proveedor_id,
                                 .clave_prod_serv = p.texto(QStringLiteral("clave_prod_serv")),
                                 .clave_unidad = p.texto(QStringLiteral("clave_unidad")), .controla_stock = controla != 0,
                                 .alerta_stock = alerta != 0, .conservar_stock = !tocado,
                                 .stock_mostrado = tocado ? std::optional<qint64>(stock_mostrado_) : std::nullopt});
            guardado_id_ = id;
        } else {
            guardado_id_ = db_.agregar_producto(
                codigo, nombre, ui.descripcion->text().trimmed(), *categoria, ui.costo->value(), ui.venta->value(),
                stock, minimo, fecha, QString(), ui.lote->text().trimmed(),
                {.tipo_producto = tipo, .es_controlado = es_controlado, .proveedor_id = proveedor_id,
                 .controla_stock = controla != 0, .alerta_stock = alerta != 0});
        }
    } catch (const ErrorStockCambiado& e) {
        // The current figure becomes the new starting point and replaces the number typed. Without
        // this the next attempt would be compared with the old stock and refused again.
        stock_mostrado_ = e.actual();
        ui.stock->setValue(static_cast<int>(e.actual()));
        dialogos_qt::showwarning(QStringLiteral("Stock cambiado"), e.mensaje(), this);
        return;
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    } catch (const ErrorIntegridad& e) {
        // The code was free when checked above, but another product may have taken it before this
        // write; the database's unique constraint catches that case and gets a message of its own.
        if (e.mensaje().contains(QLatin1String("UNIQUE")))
            dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Ya existe un producto con ese código."), this);
        else
            dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("No se pudo guardar: %1").arg(e.mensaje()), this);
        return;
    } catch (const ErrorBaseDatos& e) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("No se pudo guardar: %1").arg(e.mensaje()), this);
        return;
    }
    accept();
}

// ---------------------------------------------------------------- a new category

DialogoNuevaCategoria::DialogoNuevaCategoria(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("🏷"), .titulo = QStringLiteral("Nueva categoría"), .ancho_minimo = 440});
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Nombre de la categoría *"), QStringLiteral("etiqueta"), this));
    nombre = new QLineEdit(this);
    cuerpo->addWidget(nombre);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Queda guardada para los próximos productos."),
                                         QStringLiteral("ayuda"), this));
    boton_agregar = marco_qt::boton(QStringLiteral("Agregar"), EXITO, [this] { agregar(); });
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones(
        {boton_agregar, marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); })}));
    connect(nombre, &QLineEdit::returnPressed, this, dialogos_qt::protegido(this, [this] { agregar(); }));
    nombre->setFocus();
}

void DialogoNuevaCategoria::agregar() {
    try {
        // The name is stored before the dialog closes. If the store rejects it, the dialog stays
        // open with the text so it can be corrected.
        resultado_ = db_.agregar_categoria_propia(nombre->text(), categorias_disponibles(db_)).trimmed();
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo crear"), e.mensaje(), this);
        return;
    }
    accept();
}

// ---------------------------------------------------------------- adding stock

VentanaAgregarStock::VentanaAgregarStock(QWidget* padre, Database& db, const Fila& producto,
                                         EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), producto_(producto), empleado_getter_(std::move(empleado_getter)) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("📦"), .titulo = QStringLiteral("Agregar cantidad al inventario"),
               .ancho_minimo = 460});
    auto* nombre = marco_qt::etiqueta(producto.texto(QStringLiteral("nombre")), QString(), this);
    nombre->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt;").arg(PT_MEDIANA));
    cuerpo->addWidget(nombre);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Stock actual: %1").arg(producto.entero(QStringLiteral("stock"))),
                                         QStringLiteral("ayuda"), this));
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Cantidad a agregar:"), QStringLiteral("etiqueta"), this));
    cantidad = new QSpinBox(this);
    // Starts at 1, so this dialog cannot record an empty or negative entry.
    cantidad->setRange(1, 1'000'000);
    cuerpo->addWidget(cantidad);
    boton_guardar = marco_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); });
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones(
        {boton_guardar, marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); })}));
    cantidad->setFocus();
}

// Confirms and records the entry. With 12 in stock and 5 to add, the question announces 17; if two
// units were sold meanwhile, the closing message shows the stock read back from the store.
void VentanaAgregarStock::guardar() {
    const qint64 n = cantidad->value();
    const qint64 actual = producto_.entero(QStringLiteral("stock"));
    const QString nombre = producto_.texto(QStringLiteral("nombre"));
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"),
                               QStringLiteral("¿Agregar %1 unidades a '%2'?\nStock actual: %3 → Nuevo stock: %4")
                                   .arg(n)
                                   .arg(nombre)
                                   .arg(actual)
                                   .arg(actual + n),
                               this))
        return;
    const qint64 id = producto_.entero(COL_ID);
    try {
        // Sends the quantity to add and not the resulting total, which was worked out from a row
        // that may be out of date.
        db_.registrar_movimiento_inventario(id, QStringLiteral("ENTRADA"), n,
                                            QStringLiteral("Agregar stock desde inventario"),
                                            usuario_de(empleado_getter_));
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo agregar"), e.mensaje(), this);
        return;
    }
    // Read back: a sale on another counter may have moved the stock since the dialog opened.
    const auto despues = db_.obtener_producto(id);
    // If the product cannot be read back, the message falls back on the sum announced in the
    // question.
    const qint64 nuevo = despues ? despues->entero(QStringLiteral("stock")) : actual + n;
    dialogos_qt::showinfo(QStringLiteral("Éxito"),
                          QStringLiteral("Se agregaron %1 unidades. Nuevo stock: %2").arg(n).arg(nuevo), this);
    accept();
}
