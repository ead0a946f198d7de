/*
 * Shows lists of Fila rows as sortable tables, and builds on them the base screen with its search
 * box, table and footer. Rows enter through ModeloTabla::poner; the model works out a column's
 * sort keys when first asked and keeps them, along with plain doubles or ranks derived from them.
 * OrdenPorClave sorts by those and holds two row maps between view and source, so sorting leaves
 * the model's rows where they are. What the view selects is therefore a view row and has to pass
 * through mapToSource before the model is asked. A PantallaTabla needs armar before refrescar has
 * any effect.
 */
#include "qt_ui/kit/tablas_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/utilidades.h"

#include <QBrush>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>
#include <vector>

namespace tablas_qt {

namespace {

using utilidades::es_entero;
using utilidades::es_numero;

bool es_texto(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool es_lista(const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }

template <typename T>
int tres_vias(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// nothing: the two keys do not compare natively.
std::optional<int> nativo(const QVariant& a, const QVariant& b) {
    if (es_numero(a) && es_numero(b)) {
        // Two integers compare as 64-bit integers, because a double cannot tell 9007199254740993
        // from 9007199254740992. An integer against a double compares as doubles, so 2 comes
        // before 2.5.
        if (es_entero(a) && es_entero(b)) return tres_vias(a.toLongLong(), b.toLongLong());
        const double x = a.toDouble(), y = b.toDouble();
        // NaN is neither less nor greater than any number, so tres_vias would call it equal to all
        // of them; giving nothing sends the caller to the text comparison.
        if (std::isnan(x) || std::isnan(y)) return std::nullopt;
        return tres_vias(x, y);
    }
    if (es_texto(a) && es_texto(b)) {
        const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (es_lista(a) && es_lista(b)) {
        const QVariantList x = a.toList(), y = b.toList();
        // The first differing item decides, and a list that is the beginning of the other comes
        // first: (1, 2) before (1, 2, 0). Items that do not compare natively, met before any
        // difference, make the whole pair give nothing.
        const qsizetype n = std::min(x.size(), y.size());
        for (qsizetype i = 0; i < n; ++i) {
            const auto c = nativo(x[i], y[i]);
            if (!c) return std::nullopt;
            if (*c != 0) return c;
        }
        return tres_vias(x.size(), y.size());
    }
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate) return tres_vias(a.toDate(), b.toDate());
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return tres_vias(a.toDateTime(), b.toDateTime());
    // Two nulls tie; an invalid value against a text falls through and is settled as text by
    // comparar_claves.
    if (a.isNull() && b.isNull()) return 0;
    return std::nullopt;
}

}  // namespace

// The column name is captured by value, so the function may outlive the string it was made from.
Valor campo(const QString& columna) {
    return [columna](const Fila& f) { return f.valor(columna); };
}

// The text that stands for a key when two kinds have to be compared. Null becomes empty and so
// comes before any non-empty text, a bool becomes 1 or 0, and a list puts its parts in
// parentheses: the number 1 and the text a give (1, a).
QString texto_de_clave(const QVariant& clave) {
    if (clave.isNull() || !clave.isValid()) return QString();
    if (clave.typeId() == QMetaType::Bool) return clave.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (es_entero(clave)) return QString::number(clave.toLongLong());
    // 17 significant digits are enough to give different finite doubles different texts, so
    // rounding here cannot make them tie.
    if (es_numero(clave)) return QString::number(clave.toDouble(), 'g', 17);
    if (es_lista(clave)) {
        QStringList partes;
        for (const QVariant& v : clave.toList()) partes << texto_de_clave(v);
        return QStringLiteral("(") + partes.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    if (clave.typeId() == QMetaType::QDate) return clave.toDate().toString(Qt::ISODate);
    if (clave.typeId() == QMetaType::QDateTime) return clave.toDateTime().toString(Qt::ISODate);
    return clave.toString();
}

// Gives -1, 0 or 1 by three ways in turn: common keys of one type read in place, then nativo, then
// the texts. Mixed keys can run in a circle: 9 is before 10 as numbers, 10 ties with the text 10,
// yet the text 10 is before 9. A caller sorting mixed keys must not count on a strict order.
int comparar_claves(const QVariant& a, const QVariant& b) {
    // The common keys of one type, read in place (what nativo() would give, without its copies).
    if (a.typeId() == b.typeId()) {
        switch (a.typeId()) {
            case QMetaType::Double: {
                const double x = *static_cast<const double*>(a.constData()), y = *static_cast<const double*>(b.constData());
                // With a NaN on either side this case gives no answer; nativo refuses the pair
                // too, and the texts decide.
                if (!std::isnan(x) && !std::isnan(y)) return tres_vias(x, y);
                break;
            }
            case QMetaType::LongLong:
                return tres_vias(*static_cast<const qlonglong*>(a.constData()), *static_cast<const qlonglong*>(b.constData()));
            case QMetaType::QString: {
                const int c = QString::compare(*static_cast<const QString*>(a.constData()),
                                               *static_cast<const QString*>(b.constData()), Qt::CaseSensitive);
                return c < 0 ? -1 : (c > 0 ? 1 : 0);
            }
            default:
                break;
        }
    }
    if (const auto c = nativo(a, b)) return *c;
    const int c = QString::compare(texto_de_clave(a), texto_de_clave(b), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The table comes back without a parent, for the caller to place. The proxy and the delegate are
// children of the table and go with it; modelo keeps the owner it had and must live as long as the
// table shows it.
std::pair<QTableView*, OrdenPorClave*> armar_tabla(ModeloTabla* modelo, std::function<void()> al_doble_clic,
                                                   std::function<void()> al_cambiar_seleccion,
                                                   bool estirar_ultima) {
    // The proportional table treats the column widths as weights and overrides the ones set
    // further down when it is resized or shown; the plain table keeps them as pixels.
    QTableView* tabla = estirar_ultima ? new TablaProporcional(modelo->columnas()) : new QTableView;
    auto* proxy = new OrdenPorClave(tabla);
    proxy->setSourceModel(modelo);
    tabla->setModel(proxy);
    // No sort column until a header is clicked: rows keep the order the model holds.
    tabla->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, which is why the indicator
    // is cleared before this call.
    tabla->setSortingEnabled(true);
    tabla->setItemDelegate(new SinRojoAlSeleccionar(tabla));
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->setSelectionMode(QAbstractItemView::SingleSelection);
    tabla->setAlternatingRowColors(true);
    tabla->setShowGrid(false);
    tabla->verticalHeader()->setVisible(false);
    tabla->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tabla->verticalHeader()->setDefaultSectionSize(30);
    tabla->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const auto& columnas = modelo->columnas();
    for (int i = 0; i < columnas.size(); ++i) tabla->setColumnWidth(i, columnas[i].ancho);
    // The callbacks ask for window() when the event comes, not here: the table has no parent yet
    // and would give itself as its own window.
    QWidget* ventana = tabla;
    if (al_doble_clic)
        QObject::connect(tabla, &QAbstractItemView::doubleClicked, tabla,
                         [ventana, al_doble_clic](const QModelIndex&) {
                             dialogos_qt::a_salvo(ventana->window(), al_doble_clic);
                         });
    // setModel creates the selection model, so this connection has to follow it; setting another
    // model later would leave this one on the old selection model.
    if (al_cambiar_seleccion)
        QObject::connect(tabla->selectionModel(), &QItemSelectionModel::selectionChanged, tabla,
                         [ventana, al_cambiar_seleccion](const QItemSelection&, const QItemSelection&) {
                             dialogos_qt::a_salvo(ventana->window(), al_cambiar_seleccion);
                         });
    return {tabla, proxy};
}

}  // namespace tablas_qt

// ---- ModeloTabla ----

ModeloTabla::ModeloTabla(QList<Columna> columnas, Filas filas, tablas_qt::ColorDe color_fila,
                         tablas_qt::ColorDe fondo_fila, QObject* padre)
    : QAbstractTableModel(padre),
      columnas_(std::move(columnas)),
      filas_(std::move(filas)),
      color_fila_(std::move(color_fila)),
      fondo_fila_(std::move(fondo_fila)) {}

// The caches are emptied inside the reset, before endResetModel: that signal makes the proxy sort
// at once, and it must not find keys, doubles or ranks that belong to the old rows.
void ModeloTabla::poner(Filas filas) {
    beginResetModel();
    filas_ = std::move(filas);
    claves_.clear();
    reales_.clear();
    rangos_.clear();
    olvidar_orden();
    endResetModel();
}

namespace {
// A column sorts by its own key, else by what it shows.
QVariant clave_de(const Columna& columna, const Fila& fila) {
    // A column with neither function gives an invalid key for each row, so its rows all tie and
    // keep the model's order.
    return columna.ordenar ? columna.ordenar(fila) : (columna.dibujar ? columna.dibujar(fila) : QVariant());
}
}  // namespace

// Replaces one row and mends the caches instead of dropping them, so one changed row does not cost
// the keys of all the others. A row number out of range is ignored.
void ModeloTabla::cambiar_fila(int n, const Fila& fila) {
    if (n < 0 || n >= filas_.size()) return;
    filas_[n] = fila;
    olvidar_orden();
    for (qsizetype c = 0; c < claves_.size(); ++c) {
        QVariantList& claves = claves_[c];
        if (claves.size() != filas_.size()) continue;  // not worked out yet
        const Columna& col = columnas_.at(c);
        QVariant nueva = clave_de(col, fila);
        // A new key moves the row among the others: the column is ranked again when next sorted.
        if (c < rangos_.size() && tablas_qt::comparar_claves(claves[n], nueva) != 0) rangos_[c].clear();
        claves[n] = std::move(nueva);
        // An empty list here marks a column whose keys are not all doubles. It stays empty even if
        // this change removes the last exception, and the column goes on sorting by ranks until
        // poner starts afresh.
        if (c < reales_.size() && !reales_[c].isEmpty()) {
            const QVariant& k = claves[n];
            if (k.typeId() == QMetaType::Double && !std::isnan(k.toDouble()))
                reales_[c][n] = k.toDouble();
            else
                reales_[c].clear();  // no longer every one a number
        }
    }
    // Sent last, because the proxy sorts again on this signal and must read the mended caches. It
    // spans the whole row, since the row's colours may depend on a field shown in any column.
    if (!columnas_.isEmpty()) emit dataChanged(index(n, 0), index(n, static_cast<int>(columnas_.size()) - 1));
}

// Works out the keys of a whole column on the first request and answers from the cache afterwards;
// a list whose size differs from the row count is the mark of a column not done yet. The reference
// points into that cache, so do not hold it across poner or cambiar_fila. Out of range gives an
// invalid value.
const QVariant& ModeloTabla::clave(int fila, int columna) const {
    static const QVariant ninguna;
    if (fila < 0 || fila >= filas_.size() || columna < 0 || columna >= columnas_.size()) return ninguna;
    if (claves_.size() != columnas_.size()) claves_.resize(columnas_.size());
    QVariantList& claves = claves_[columna];
    if (claves.size() != filas_.size()) {
        const Columna& c = columnas_.at(columna);
        claves.clear();
        claves.reserve(filas_.size());
        for (const Fila& g : filas_) claves.append(clave_de(c, g));
        if (reales_.size() != columnas_.size()) reales_.resize(columnas_.size());
        QList<double>& reales = reales_[columna];
        reales.clear();
        reales.reserve(claves.size());
        for (const QVariant& k : std::as_const(claves)) {
            // The doubles are kept only when all the column's keys are of type double and none is
            // NaN. A single integer, null or NaN empties the list, and the column is ranked
            // instead.
            const double x = k.typeId() == QMetaType::Double ? k.toDouble() : qQNaN();
            if (std::isnan(x)) {
                reales.clear();
                break;
            }
            reales.append(x);
        }
    }
    return claves.at(fila);
}

// Points to one double per source row, or is null when the column cannot be sorted that way.
// Comparing sizes is enough to tell, because clave leaves the list either full or empty.
const double* ModeloTabla::claves_reales(int columna) const {
    if (filas_.isEmpty() || columna < 0 || columna >= columnas_.size()) return nullptr;
    clave(0, columna);  // works the column's keys out when not yet done
    const QList<double>& reales = reales_.at(columna);
    return reales.size() == filas_.size() ? reales.constData() : nullptr;
}

// Gives each source row the rank of its key, equal keys sharing one: the keys 30, 10, 30, 20 give
// 2, 0, 2, 1. The QVariant comparisons are paid for once, and the proxy can then sort plain
// integers in either direction.
const int* ModeloTabla::rangos(int columna) const {
    if (filas_.isEmpty() || columna < 0 || columna >= columnas_.size()) return nullptr;
    clave(0, columna);  // works the column's keys out when not yet done
    if (rangos_.size() != columnas_.size()) rangos_.resize(columnas_.size());
    QList<int>& rangos = rangos_[columna];
    // A full list is still good: poner drops the ranks, and cambiar_fila clears them when a row's
    // key compares differently.
    if (rangos.size() == filas_.size()) return rangos.constData();
    const QVariantList& claves = claves_.at(columna);
    const int n = static_cast<int>(claves.size());
    QList<int> orden(n);
    // Row numbers are sorted, not the keys, which stay in row order: for 30, 10, 30, 20 this ends
    // as 1, 3, 0, 2.
    std::iota(orden.begin(), orden.end(), 0);
    const bool enteros = std::all_of(claves.cbegin(), claves.cend(),
                                     [](const QVariant& k) { return k.typeId() == QMetaType::LongLong; });
    // Reads the integer in place, which is valid only after enteros has found that all the keys
    // hold that exact type.
    auto entero = [&](int i) { return *static_cast<const qlonglong*>(claves[i].constData()); };
    // Stable and merge-based: a comparison that is no strict order (mixed keys) cannot run it astray.
    if (enteros)
        std::stable_sort(orden.begin(), orden.end(), [&](int a, int b) { return entero(a) < entero(b); });
    else
        std::stable_sort(orden.begin(), orden.end(),
                         [&](int a, int b) { return tablas_qt::comparar_claves(claves[a], claves[b]) < 0; });
    rangos.resize(n);
    int rango = 0;
    for (int i = 0; i < n; ++i) {
        // The rank rises only where a key differs from its neighbour in sorted order, so ties
        // share a rank and the ranks run from 0 without gaps.
        if (i > 0 && (enteros ? entero(orden[i - 1]) != entero(orden[i])
                              : tablas_qt::comparar_claves(claves[orden[i - 1]], claves[orden[i]]) != 0))
            ++rango;
        rangos[orden[i]] = rango;
    }
    return rangos.constData();
}

// Doubles are tried first because they need no ranking. At most one pointer is set; both stay null
// with no rows or a column out of range, and then nothing is remembered. The pointers lead into
// the caches, so poner and cambiar_fila call olvidar_orden before the change is announced.
ModeloTabla::OrdenDeColumna ModeloTabla::preparar_orden(int columna) const {
    OrdenDeColumna orden;
    orden.reales = claves_reales(columna);
    if (!orden.reales) orden.rangos = rangos(columna);
    if (orden.reales || orden.rangos) {
        orden_ = orden;
        columna_en_orden_ = columna;
    }
    return orden;
}

std::optional<Fila> ModeloTabla::fila(int n) const {
    if (n < 0 || n >= filas_.size()) return std::nullopt;
    return filas_.at(n);
}

QModelIndex ModeloTabla::index(int fila, int columna, const QModelIndex& padre) const {
    if (padre.isValid() || fila < 0 || fila >= filas_.size() || columna < 0 || columna >= columnas_.size()) return {};
    return createIndex(fila, columna);
}

// A table has one level: a valid parent is a cell, and a cell has no rows or columns under it.
int ModeloTabla::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(filas_.size());
}

int ModeloTabla::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(columnas_.size());
}

namespace {
QVariant alineacion(bool centrada) {
    return QVariant::fromValue(centrada ? Qt::Alignment(Qt::AlignCenter) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
}
}  // namespace

QVariant ModeloTabla::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= filas_.size() || indice.column() >= columnas_.size()) return {};
    const Fila& f = filas_.at(indice.row());
    const Columna& c = columnas_.at(indice.column());
    switch (rol) {
        case Qt::DisplayRole:
            // Asked of dibujar again on each request, unlike the key below, which comes from the
            // cache.
            return c.dibujar ? c.dibujar(f) : QVariant();
        case Qt::EditRole:
            // The sort key, not a value to edit: flags offers no editing. OrdenPorClave reads this
            // role when its source is not a ModeloTabla.
            return clave(indice.row(), indice.column());
        case Qt::ForegroundRole: {
            // A column with its own colour never takes the row's, even when it gives nothing.
            std::optional<QString> color;
            if (c.color)
                color = c.color(f);
            else if (color_fila_)
                color = color_fila_(f);
            if (color && !color->isEmpty()) return QBrush(QColor(*color));
            return {};
        }
        case Qt::BackgroundRole: {
            if (!fondo_fila_) return {};
            const auto fondo = fondo_fila_(f);
            if (fondo && !fondo->isEmpty()) return QBrush(QColor(*fondo));
            return {};
        }
        case Qt::TextAlignmentRole:
            return alineacion(c.centrada);
        default:
            return {};
    }
}

QVariant ModeloTabla::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (orientacion != Qt::Horizontal || seccion < 0 || seccion >= columnas_.size()) return {};
    if (rol == Qt::DisplayRole) return columnas_.at(seccion).etiqueta;
    if (rol == Qt::TextAlignmentRole) return alineacion(columnas_.at(seccion).centrada);
    return {};
}

Qt::ItemFlags ModeloTabla::flags(const QModelIndex& indice) const {
    if (!indice.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// ---- OrdenPorClave / SinRojoAlSeleccionar ----

OrdenPorClave::OrdenPorClave(QObject* padre) : QAbstractProxyModel(padre) {}

void OrdenPorClave::setSourceModel(QAbstractItemModel* modelo) {
    beginResetModel();
    // Without this, a model that was replaced would go on opening and closing resets here.
    for (const QMetaObject::Connection& c : std::as_const(conexiones_)) disconnect(c);
    conexiones_.clear();
    QAbstractProxyModel::setSourceModel(modelo);
    // Null for any other kind of model; ordenadas then reads the keys one by one through the edit
    // role.
    claves_ = qobject_cast<const ModeloTabla*>(modelo);
    if (modelo) {
        // The two must run in pairs: empezar opens a reset, and al_reiniciar_fuente sorts the new
        // rows and closes it.
        auto empezar = [this] { beginResetModel(); };
        auto terminar = [this] { al_reiniciar_fuente(); };
        conexiones_ << connect(modelo, &QAbstractItemModel::modelAboutToBeReset, this, empezar)
                    << connect(modelo, &QAbstractItemModel::modelReset, this, terminar)
                    << connect(modelo, &QAbstractItemModel::dataChanged, this, &OrdenPorClave::al_cambiar_datos)
                    << connect(modelo, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
        // The kit's model only resets and changes rows in place; any other change of shape is taken as a reset.
        conexiones_ << connect(modelo, &QAbstractItemModel::rowsAboutToBeInserted, this, empezar)
                    << connect(modelo, &QAbstractItemModel::rowsInserted, this, terminar)
                    << connect(modelo, &QAbstractItemModel::rowsAboutToBeRemoved, this, empezar)
                    << connect(modelo, &QAbstractItemModel::rowsRemoved, this, terminar)
                    << connect(modelo, &QAbstractItemModel::rowsAboutToBeMoved, this, empezar)
                    << connect(modelo, &QAbstractItemModel::rowsMoved, this, terminar)
                    << connect(modelo, &QAbstractItemModel::columnsAboutToBeInserted, this, empezar)
                    << connect(modelo, &QAbstractItemModel::columnsInserted, this, terminar)
                    << connect(modelo, &QAbstractItemModel::columnsAboutToBeRemoved, this, empezar)
                    << connect(modelo, &QAbstractItemModel::columnsRemoved, this, terminar)
                    << connect(modelo, &QAbstractItemModel::columnsAboutToBeMoved, this, empezar)
                    << connect(modelo, &QAbstractItemModel::columnsMoved, this, terminar)
                    << connect(modelo, &QAbstractItemModel::layoutAboutToBeChanged, this, empezar)
                    << connect(modelo, &QAbstractItemModel::layoutChanged, this, terminar);
    }
    // The maps describe the former model's rows. The chosen column and direction are kept, so the
    // new model comes in sorted the same way.
    a_fuente_.clear();
    a_vista_.clear();
    if (modelo && columna_ >= 0) poner_orden(ordenadas());
    endResetModel();
}

QModelIndex OrdenPorClave::index(int fila, int columna, const QModelIndex& padre) const {
    if (padre.isValid() || fila < 0 || columna < 0 || fila >= rowCount() || columna >= columnCount()) return {};
    return createIndex(fila, columna);
}

QModelIndex OrdenPorClave::parent(const QModelIndex&) const { return {}; }

QModelIndex OrdenPorClave::sibling(int fila, int columna, const QModelIndex& indice) const {
    return index(fila, columna, indice.parent());
}

int OrdenPorClave::rowCount(const QModelIndex& padre) const {
    return padre.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount();
}

int OrdenPorClave::columnCount(const QModelIndex& padre) const {
    return padre.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool OrdenPorClave::hasChildren(const QModelIndex& padre) const { return !padre.isValid() && rowCount() > 0; }

// An empty a_fuente_ means no sorting, where view and source share row numbers. Otherwise it holds
// the source row of each view row; a row outside it becomes -1, for which ModeloTabla gives an
// invalid index.
QModelIndex OrdenPorClave::mapToSource(const QModelIndex& indice) const {
    if (!indice.isValid() || indice.model() != this || !sourceModel()) return {};
    const int fila = a_fuente_.isEmpty() ? indice.row() : a_fuente_.value(indice.row(), -1);
    return sourceModel()->index(fila, indice.column());
}

QModelIndex OrdenPorClave::mapFromSource(const QModelIndex& indice) const {
    if (!indice.isValid() || indice.model() != sourceModel()) return {};
    const int fila = a_vista_.isEmpty() ? indice.row() : a_vista_.value(indice.row(), -1);
    return index(fila, indice.column());
}

QVariant OrdenPorClave::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (!sourceModel()) return {};
    // Row headers follow their rows through the sort; column numbers are the same on both sides
    // and need no mapping.
    if (orientacion == Qt::Vertical && !a_fuente_.isEmpty()) seccion = a_fuente_.value(seccion, -1);
    return sourceModel()->headerData(seccion, orientacion, rol);
}

// Works out the source rows in view order and changes nothing itself. Empty means leave the
// source's order: no column chosen, a column that no longer exists, or no rows.
QList<int> OrdenPorClave::ordenadas() const {
    const int n = rowCount();
    if (columna_ < 0 || columna_ >= columnCount() || n == 0) return {};
    const bool asc = sentido_ == Qt::AscendingOrder;
    QList<int> a_fuente(n);
    // Equal keys keep the model's order in either direction: the row breaks every tie, so the order
    // is total and one plain sort of (key, row) pairs, read in sequence, gives it.
    auto por_pares = [&](const auto* k) {
        using K = std::remove_cv_t<std::remove_pointer_t<decltype(k)>>;
        std::vector<std::pair<K, int>> pares(n);
        for (int i = 0; i < n; ++i) pares[i] = {k[i], i};
        // For keys 5, 3, 5 the rows come out as 1, 0, 2 ascending and 0, 2, 1 descending: row 0
        // stays ahead of row 2 both ways. std::sort needs a strict order, which holds because
        // claves_reales lets no NaN through and ranks are integers.
        std::sort(pares.begin(), pares.end(), [asc](const auto& x, const auto& y) {
            if (x.first != y.first) return asc ? x.first < y.first : y.first < x.first;
            return x.second < y.second;
        });
        for (int i = 0; i < n; ++i) a_fuente[i] = pares[i].second;
    };
    if (claves_) {
        const ModeloTabla::OrdenDeColumna orden = claves_->orden_de(columna_);
        if (orden.reales) {
            por_pares(orden.reales);
            return a_fuente;
        }
        if (orden.rangos) {
            por_pares(orden.rangos);
            return a_fuente;
        }
    }
    // Any other model: its keys as it gives them for editing, compared by comparar_claves.
    QVariantList claves;
    claves.reserve(n);
    for (int i = 0; i < n; ++i) claves.append(sourceModel()->index(i, columna_).data(Qt::EditRole));
    std::iota(a_fuente.begin(), a_fuente.end(), 0);
    // Stability keeps ties in source order. Descending tests c > 0 instead of reversing the
    // ascending result, which would turn the ties round as well.
    std::stable_sort(a_fuente.begin(), a_fuente.end(), [&](int x, int y) {
        const int c = tablas_qt::comparar_claves(claves[x], claves[y]);
        return asc ? c < 0 : c > 0;
    });
    return a_fuente;
}

// Sets both maps together, since each is the inverse of the other: a_fuente_ 2, 0, 1 gives
// a_vista_ 1, 2, 0, so source row 2 is shown at view row 0. An empty list clears both.
void OrdenPorClave::poner_orden(QList<int> a_fuente) {
    a_fuente_ = std::move(a_fuente);
    a_vista_.clear();
    if (a_fuente_.isEmpty()) return;
    a_vista_.resize(a_fuente_.size());
    for (int i = 0; i < a_fuente_.size(); ++i) a_vista_[a_fuente_[i]] = i;
}

// Announces a new order as a layout change and not as a reset, so the selection and the current
// cell travel with their rows. An order equal to the present one sends no signal.
void OrdenPorClave::reordenar() {
    QList<int> nuevas = ordenadas();
    if (nuevas == a_fuente_) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal above, on which the selection model stores its selection as persistent
    // indexes. They are tied to their source cells while the old maps still hold; once poner_orden
    // has run, mapToSource would answer for the new order.
    const QModelIndexList antes = persistentIndexList();
    QList<QPersistentModelIndex> fuentes;
    fuentes.reserve(antes.size());
    for (const QModelIndex& i : antes) fuentes.append(QPersistentModelIndex(mapToSource(i)));
    poner_orden(std::move(nuevas));
    QModelIndexList despues;
    despues.reserve(antes.size());
    for (const QPersistentModelIndex& f : std::as_const(fuentes)) despues.append(mapFromSource(f));
    changePersistentIndexList(antes, despues);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Column -1, which stands for no sort column, makes ordenadas give an empty list and so brings
// back the source's order.
void OrdenPorClave::sort(int columna, Qt::SortOrder sentido) {
    columna_ = columna;
    sentido_ = sentido;
    reordenar();
}

// Closes the reset that empezar opened and must not run without it. The sort happens before
// endResetModel, so a view reading on that signal already finds the rows in order.
void OrdenPorClave::al_reiniciar_fuente() {
    a_fuente_.clear();
    a_vista_.clear();
    poner_orden(ordenadas());
    endResetModel();
}

void OrdenPorClave::al_cambiar_datos(const QModelIndex& arriba, const QModelIndex& abajo, const QList<int>& roles) {
    if (!arriba.isValid() || !abajo.isValid()) return;
    // A changed key moves its row where a whole sort of the same rows puts it.
    if (columna_ >= 0) reordenar();
    // In source order the changed rows also stand together in the view, so one signal covers them.
    // The re-sort above comes first, so whichever way is taken names the rows' new places.
    if (a_fuente_.isEmpty()) {
        emit dataChanged(mapFromSource(arriba), mapFromSource(abajo), roles);
        return;
    }
    // Sorted, the changed rows stand apart: each is told on its own.
    for (int fila = arriba.row(); fila <= abajo.row(); ++fila)
        emit dataChanged(index(a_vista_.value(fila), arriba.column()), index(a_vista_.value(fila), abajo.column()), roles);
}

// Selected text is white whatever colour the model gave. The base class has just put the model's
// colour in the palette, so the override has to come after it.
void SinRojoAlSeleccionar::initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const {
    QStyledItemDelegate::initStyleOption(opcion, indice);
    if (opcion->state & QStyle::State_Selected) {
        opcion->palette.setColor(QPalette::Text, Qt::white);
        opcion->palette.setColor(QPalette::HighlightedText, Qt::white);
    }
}

// Shows the whole text of a cell as a tooltip, and only when the cell cuts it. Events other than
// tooltips go to the base class.
bool SinRojoAlSeleccionar::helpEvent(QHelpEvent* evento, QAbstractItemView* vista, const QStyleOptionViewItem& opcion,
                                     const QModelIndex& indice) {
    if (!evento || evento->type() != QEvent::ToolTip || !vista || !indice.isValid())
        return QStyledItemDelegate::helpEvent(evento, vista, opcion, indice);
    QStyleOptionViewItem o = opcion;
    // Brings the cell's text and font into the copy, so the measuring below uses what is drawn.
    initStyleOption(&o, indice);
    const QStyle* estilo = vista->style();
    const QRect caja = estilo->subElementRect(QStyle::SE_ItemViewItemText, &o, vista);
    // The style keeps a small margin inside the text box; the text is cut when it needs more than the rest.
    const int margen = estilo->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vista) + 1;
    // With a box 100 wide and margen 3, 94 pixels are left: a text of 94 shows no tooltip, one of
    // 95 does. Hiding takes away a tooltip still open from a neighbouring cell.
    if (o.text.isEmpty() || o.fontMetrics.horizontalAdvance(o.text) <= caja.width() - 2 * margen) {
        QToolTip::hideText();
        evento->ignore();
        return true;
    }
    // Stored text is shown as it is: escaped, so no markup in a name is ever read as rich text.
    QToolTip::showText(evento->globalPos(),
                       QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(o.text.toHtmlEscaped()), vista,
                       vista->visualRect(indice));
    return true;
}

// ---- TablaProporcional ----

TablaProporcional::TablaProporcional(const QList<Columna>& columnas, QWidget* padre) : QTableView(padre) {
    for (const Columna& c : columnas) {
        // The column's width serves as a weight here. At least 1, so a width of zero still earns a
        // share and the total of the visible columns cannot be zero.
        pesos_.append(std::max(1, c.ancho));
        muestras_.append(c.muestra);
    }
}

// setColumnHidden is not virtual in QTableView: a call through a QTableView pointer passes this
// by, and the widths are not shared out again until the next resize or show.
void TablaProporcional::setColumnHidden(int columna, bool oculta) {
    QTableView::setColumnHidden(columna, oculta);
    repartir();
}

void TablaProporcional::repartir() {
    // Setting a column's width can bring scroll bars in or out and so cause another resize event;
    // the flag stops that event from entering here again halfway.
    if (repartiendo_) return;
    repartiendo_ = true;
    // width() takes in the frame and the scroll bar, so both come off to leave what the columns
    // can fill.
    const int barra = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    const int util = width() - 2 * frameWidth() - barra;
    QList<int> visibles;
    long long total = 0;
    for (int i = 0; i < pesos_.size(); ++i)
        if (!isColumnHidden(i)) {
            // A hidden column adds no weight, so its room goes to the visible ones in proportion
            // to theirs.
            visibles.append(i);
            total += pesos_[i];
        }
    if (util > 0 && total > 0 && !visibles.isEmpty()) {
        const int margen = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
        // The sheet draws captions bold inside an 8-px padding; the sort arrow may overlap a caption's end.
        QFont negrita = horizontalHeader()->font();
        negrita.setBold(true);
        const QFontMetrics rotulo(negrita);
        QList<int> minimos, anchos(visibles.size(), 0);
        for (const int i : visibles) {
            const QString texto = model() ? model()->headerData(i, Qt::Horizontal).toString() : QString();
            // The least a column may have is the largest of ANCHO_MINIMO, its bold caption with
            // padding, and its sample text with margins when it has one.
            int m = std::max(ANCHO_MINIMO, rotulo.horizontalAdvance(texto) + 2 * 8 + 2);
            if (!muestras_.value(i).isEmpty()) m = std::max(m, fontMetrics().horizontalAdvance(muestras_[i]) + margen);
            // minimos, anchos and fija go by place among the visible columns, while pesos_ and
            // muestras_ go by column number; visibles[k] leads from one to the other.
            minimos.append(m);
        }
        // A column whose share is below its least takes its least; the rest share what is left.
        QList<bool> fija(visibles.size(), false);
        int resto = util;
        long long peso = total;
        // Fixing one column shrinks the others' shares, so the test repeats until a pass fixes
        // none. With 300 pixels, weights 1, 1, 4 and leasts of 60, the first share is 50 and is
        // fixed at 60; 240 over weight 5 gives the second 48, also fixed at 60; the third gets the
        // remaining 180. The loop also ends when all are fixed and peso reaches 0.
        for (bool cambio = true; cambio && peso > 0;) {
            cambio = false;
            for (int k = 0; k < visibles.size(); ++k)
                if (!fija[k] && double(resto) * pesos_[visibles[k]] / double(peso) < minimos[k]) {
                    fija[k] = true;
                    anchos[k] = minimos[k];
                    resto -= minimos[k];
                    peso -= pesos_[visibles[k]];
                    cambio = true;
                }
        }
        int suma = 0;
        for (int k = 0; k + 1 < visibles.size(); ++k) {
            // No division by zero: a column not fixed still has its own weight in peso.
            if (!fija[k]) anchos[k] = static_cast<int>(std::nearbyint(double(resto) * pesos_[visibles[k]] / double(peso)));
            setColumnWidth(visibles[k], anchos[k]);
            suma += anchos[k];
        }
        // The last column takes what rounding left over, so the widths add up to util: 1000 in
        // three equal shares is 333, 333 and 334. When that would be under its least it keeps the
        // least, and the columns run past the edge.
        setColumnWidth(visibles.last(), std::max(minimos.last(), util - suma));
    }
    repartiendo_ = false;
}

void TablaProporcional::resizeEvent(QResizeEvent* evento) {
    QTableView::resizeEvent(evento);
    repartir();
}

void TablaProporcional::showEvent(QShowEvent* evento) {
    QTableView::showEvent(evento);
    repartir();
}

// ---- PantallaTabla ----

PantallaTabla::PantallaTabla(const ContextoPantalla& contexto, QWidget* padre)
    : QWidget(padre),
      db(contexto.db),
      empleado_getter(contexto.empleado_getter ? contexto.empleado_getter : EmpleadoGetter([] { return QString(); })),
      oscuro(contexto.oscuro) {}

// Builds the widgets, and is meant to run once. titulo, ayuda_busqueda, color_fila and fondo_fila
// are read here as they stand, so set them before the call; changing them afterwards does not
// alter what was built.
void PantallaTabla::armar() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    if (!titulo.isEmpty()) raiz->addWidget(marco_qt::etiqueta(titulo, QStringLiteral("encabezado"), this));
    auto* cuerpo_w = new QWidget(this);
    cuerpo = new QVBoxLayout(cuerpo_w);
    cuerpo->setContentsMargins(20, 16, 20, 16);
    raiz->addWidget(cuerpo_w, 1);

    barra = new QHBoxLayout;
    barra->addWidget(marco_qt::etiqueta(QStringLiteral("Buscar:"), QStringLiteral("etiqueta"), cuerpo_w));
    busqueda = new QLineEdit(cuerpo_w);
    busqueda->setMaximumWidth(320);
    barra->addWidget(busqueda);
    if (!ayuda_busqueda.isEmpty()) {
        barra->addWidget(marco_qt::etiqueta(ayuda_busqueda, QStringLiteral("ayuda"), cuerpo_w));
    }
    barra->addSpacing(10);
    // The screen's own buttons go in before the stretch, which keeps them beside the search box.
    poner_botones(barra);
    barra->addStretch();
    cuerpo->addLayout(barra);

    // The model belongs to this screen and the table is given cuerpo_w as parent below, so both go
    // when the screen does. The rows start empty.
    modelo = new ModeloTabla(columnas(), {}, color_fila, fondo_fila, this);
    auto [t, p] = tablas_qt::armar_tabla(modelo, [this] { al_doble_clic(); });
    tabla = t;
    proxy = p;
    tabla->setParent(cuerpo_w);
    cuerpo->addWidget(tabla, 1);

    pie = marco_qt::etiqueta(QString(), QStringLiteral("etiqueta"), cuerpo_w);
    cuerpo->addWidget(pie);

    setStyleSheet(estilos_qt::hoja(oscuro));
    // Each change of the text searches again at once, with no pause between keystrokes, so buscar
    // runs for every letter typed.
    connect(busqueda, &QLineEdit::textChanged, this, dialogos_qt::protegido(this, [this] { refrescar(); }));
    // No read here: the window refreshes a screen each time it shows it, so a screen never opened
    // that day reads nothing.
    busqueda->setFocus();
}

// The screen is the button's parent until a layout takes it over, so a button made but not placed
// is still destroyed with the screen.
QPushButton* PantallaTabla::boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar,
                                  const QString& color_texto, const std::optional<QString>& hover) {
    auto* b = marco_qt::boton(texto, fondo, std::move(al_pulsar), {.color_texto = color_texto, .hover = hover});
    b->setParent(this);
    return b;
}

QPushButton* PantallaTabla::boton_de_agregar(const QString& texto, std::function<void()> al_pulsar) {
    return boton(texto, estilos_qt::EXITO, std::move(al_pulsar), QStringLiteral("white"), estilos_qt::EXITO_OSCURO);
}

QPushButton* PantallaTabla::boton_de_editar(std::function<void()> al_pulsar, const QString& texto) {
    return boton(texto, estilos_qt::AZUL_SUAVE, std::move(al_pulsar), estilos_qt::PRIMARIO_OSCURO,
                 QStringLiteral("#bbdefb"));
}

QPushButton* PantallaTabla::boton_de_eliminar(std::function<void()> al_pulsar, const QString& texto) {
    return boton(texto, estilos_qt::PELIGRO, std::move(al_pulsar), QStringLiteral("white"), QStringLiteral("#a01f1f"));
}

// Reads the rows again for the present search text and puts the selection back on the row with the
// same id, wherever it now stands.
void PantallaTabla::refrescar() {
    // Before armar there is no model or search box, and the call does nothing.
    if (!modelo || !busqueda) return;
    QVariant id_elegido;
    // Taken before poner, whose reset clears the selection. A chosen row without an id cannot be
    // found again and ends up unselected.
    if (auto elegida = fila_elegida()) id_elegido = (*elegida)[QStringLiteral("id")];
    // Nothing has been changed yet, so if buscar throws, the rows and footer shown before stay.
    Filas filas = buscar(busqueda->text());
    modelo->poner(filas);
    pie->setText(texto_pie(filas));
    if (!id_elegido.isNull()) {
        for (int r = 0; r < filas.size(); ++r) {
            if (filas[r][QStringLiteral("id")] == id_elegido) {
                // r counts source rows, and poner has already made the proxy sort the new ones, so
                // the row must be mapped: the first source row may be the last in the view.
                const QModelIndex en_vista = proxy->mapFromSource(modelo->index(r, 0));
                tabla->setCurrentIndex(en_vista);
                tabla->selectRow(en_vista.row());
                return;
            }
        }
    }
    // Reached when nothing was chosen or the chosen id is no longer among the rows; the selection
    // is emptied and does not pass to a neighbour.
    tabla->clearSelection();
    tabla->setCurrentIndex(QModelIndex());
}

std::optional<Fila> tablas_qt::fila_elegida(const QTableView* tabla, const OrdenPorClave* proxy,
                                            const ModeloTabla* modelo) {
    // Null pointers are accepted, so a screen may ask before its table is built and gets nothing,
    // as with no selection.
    if (!tabla || !proxy || !modelo || !tabla->selectionModel()) return std::nullopt;
    const QModelIndexList elegidas = tabla->selectionModel()->selectedRows();
    if (elegidas.isEmpty()) return std::nullopt;
    // The selection speaks in view rows and the model in source rows, hence the mapping. The row
    // comes back as a copy, so it outlasts a later poner.
    return modelo->fila(proxy->mapToSource(elegidas.first()).row());
}

std::optional<Fila> PantallaTabla::fila_elegida() const { return tablas_qt::fila_elegida(tabla, proxy, modelo); }

// Defaults for a screen that does not supply its own: no extra buttons, a double click that does
// nothing and an empty footer.
void PantallaTabla::poner_botones(QHBoxLayout*) {}
void PantallaTabla::al_doble_clic() {}
QString PantallaTabla::texto_pie(const Filas&) { return QString(); }
