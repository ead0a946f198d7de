#pragma once
// The table kit: declared columns over a list of rows, a sort proxy that compares each column's raw
// key, proportional column widths, and the common list screen.
#include "qt_ui/kit/pantallas_qt.h"
#include "store/fila.h"

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class Database;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tablas_qt {
// Row -> shown value or sort key (number, text, yes/no, null, or a QVariantList of those).
using Valor = std::function<QVariant(const Fila&)>;
// Row -> colour text ("#c62828"), or nothing / empty for the default.
using ColorDe = std::function<std::optional<QString>(const Fila&)>;

// The column's value as stored in the row, for drawing and sorting: {.dibujar = campo("stock")}.
Valor campo(const QString& columna);

// -1, 0 or 1; keys that do not compare natively are compared by their text forms.
int comparar_claves(const QVariant& a, const QVariant& b);
// The fixed text form of a key, used when two keys cannot be compared natively.
QString texto_de_clave(const QVariant& clave);
}  // namespace tablas_qt

struct Columna {
    QString etiqueta = {};
    tablas_qt::Valor dibujar = {};
    int ancho = 120;
    tablas_qt::Valor ordenar = nullptr;  // none: sorts by what it draws
    bool centrada = false;
    tablas_qt::ColorDe color = nullptr;  // colours this cell's text only
    // The widest text the column must show whole (an age, a code); the column never gets less.
    QString muestra = {};
};

class ModeloTabla : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ModeloTabla(QList<Columna> columnas, Filas filas = {}, tablas_qt::ColorDe color_fila = nullptr,
                         tablas_qt::ColorDe fondo_fila = nullptr, QObject* padre = nullptr);

    // Replaces every row in one reset (views lose their selection).
    void poner(Filas filas);
    // Replaces one row where it stands: views keep their selection and a sorted view re-sorts it alone.
    void cambiar_fila(int n, const Fila& fila);
    std::optional<Fila> fila(int n) const;
    const Filas& filas() const { return filas_; }
    // The row's sort key in that column (what data() gives for Qt::EditRole), without a copy.
    const QVariant& clave(int fila, int columna) const;
    // The column's keys as plain numbers when every one is a real that is not NaN (the common money
    // column), else nothing: a sort of 150k rows then compares eight-byte values, not variants.
    const double* claves_reales(int columna) const;
    // The column's rows ranked by their keys (equal keys share a rank; comparar_claves decides), worked
    // out once per poner() when a sort first asks: every later comparison of that column, either way,
    // compares two integers instead of two texts.
    const int* rangos(int columna) const;
    // What a sort of the column compares: its reals when claves_reales has them, else its ranks.
    struct OrdenDeColumna {
        const double* reales = nullptr;
        const int* rangos = nullptr;
    };
    // The last column's answer is kept until the rows change (a sort, then its reverse, asks the same).
    OrdenDeColumna orden_de(int columna) const {
        if (columna == columna_en_orden_ && columna_en_orden_ >= 0) return orden_;
        return preparar_orden(columna);
    }
    const QList<Columna>& columnas() const { return columnas_; }

    // Checked against the rows held directly: a sort asks for two indexes per comparison.
    QModelIndex index(int fila, int columna, const QModelIndex& padre = QModelIndex()) const override;
    int rowCount(const QModelIndex& padre = QModelIndex()) const override;
    int columnCount(const QModelIndex& padre = QModelIndex()) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;

private:
    QList<Columna> columnas_;
    Filas filas_;
    // Each column's sort keys, worked out once per poner() when a sort first asks (a sort compares
    // every row many times, and a key like a lower-cased name costs an allocation each time).
    mutable QList<QVariantList> claves_;
    mutable QList<QList<double>> reales_;  // per column: its keys as numbers, or empty
    mutable QList<QList<int>> rangos_;     // per column: each row's rank, or empty until asked
    mutable int columna_en_orden_ = -1;
    mutable OrdenDeColumna orden_;
    OrdenDeColumna preparar_orden(int columna) const;
    void olvidar_orden() { columna_en_orden_ = -1; }
    tablas_qt::ColorDe color_fila_;
    tablas_qt::ColorDe fondo_fila_;
};

// Sorts by each column's key; rows with equal keys stay in the model's order in either direction.
// The order is kept as a permutation sorted here in one pass over the keys (a general sort proxy asks
// two indexes and a virtual comparison per pair, millions of times for 300k rows); it follows the
// model's resets and changed rows, and the views keep their selection across a sort.
class OrdenPorClave : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit OrdenPorClave(QObject* padre = nullptr);
    void setSourceModel(QAbstractItemModel* modelo) override;

    QModelIndex index(int fila, int columna, const QModelIndex& padre = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& indice) const override;
    QModelIndex sibling(int fila, int columna, const QModelIndex& indice) const override;
    int rowCount(const QModelIndex& padre = QModelIndex()) const override;
    int columnCount(const QModelIndex& padre = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& padre = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& indice) const override;
    QModelIndex mapFromSource(const QModelIndex& indice) const override;
    // Columns stand as in the model (captions show over an empty table too); rows follow the order.
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;
    // A column below 0 shows the model's own order.
    void sort(int columna, Qt::SortOrder sentido = Qt::AscendingOrder) override;
    int sortColumn() const { return columna_; }
    Qt::SortOrder sortOrder() const { return sentido_; }

private:
    // The source rows in the shown order, from the keys as they stand.
    QList<int> ordenadas() const;
    void poner_orden(QList<int> a_fuente);
    // A sort that moved rows: the views' persistent indexes (selection, current) follow their rows.
    void reordenar();
    void al_reiniciar_fuente();
    void al_cambiar_datos(const QModelIndex& arriba, const QModelIndex& abajo, const QList<int>& roles);

    const ModeloTabla* claves_ = nullptr;  // the keys read in place over a ModeloTabla
    int columna_ = -1;
    Qt::SortOrder sentido_ = Qt::AscendingOrder;
    QList<int> a_fuente_;  // shown row -> source row; empty when unsorted (the model's order)
    QList<int> a_vista_;   // source row -> shown row, alongside
    QList<QMetaObject::Connection> conexiones_;
};

// The kit tables' cell painter: selected rows read white on the selection colour, whatever colour the
// model gives their text; a cell whose text is cut short shows the whole text as its tooltip.
class SinRojoAlSeleccionar : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent* evento, QAbstractItemView* vista, const QStyleOptionViewItem& opcion,
                   const QModelIndex& indice) override;

protected:
    void initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const override;
};

// Columns share the table's width in proportion to their declared widths, each at least ANCHO_MINIMO,
// its header's caption and its `muestra`; the other columns (names) give way.
class TablaProporcional : public QTableView {
    Q_OBJECT
public:
    static constexpr int ANCHO_MINIMO = 60;
    explicit TablaProporcional(const QList<Columna>& columnas, QWidget* padre = nullptr);

    void setColumnHidden(int columna, bool oculta);
    void repartir();

protected:
    void resizeEvent(QResizeEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    QList<int> pesos_;
    QStringList muestras_;
    bool repartiendo_ = false;
};

namespace tablas_qt {
// The standard table over a model: (view, proxy). Both are unparented; the caller places the view and
// the proxy is owned by the view.
std::pair<QTableView*, OrdenPorClave*> armar_tabla(ModeloTabla* modelo, std::function<void()> al_doble_clic = nullptr,
                                                   std::function<void()> al_cambiar_seleccion = nullptr,
                                                   bool estirar_ultima = true);
// The row selected in a view over armar_tabla's proxy, mapped back through the sort order; nothing when none.
std::optional<Fila> fila_elegida(const QTableView* tabla, const OrdenPorClave* proxy, const ModeloTabla* modelo);
}  // namespace tablas_qt

// The list-screen base, built from the window's ContextoPantalla. A screen sets titulo, ayuda_busqueda,
// color_fila, fondo_fila and whatever its hooks read, then calls armar() at the end of its own
// constructor (the hooks are virtual and a C++ base constructor cannot reach them).
class PantallaTabla : public QWidget {
    Q_OBJECT
public:
    explicit PantallaTabla(const ContextoPantalla& contexto, QWidget* padre = nullptr);

    // A button of the kit (marco_qt::boton) whose click runs `al_pulsar` through the error guard.
    QPushButton* boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar,
                       const QString& color_texto = QStringLiteral("white"),
                       const std::optional<QString>& hover = std::nullopt);
    virtual void refrescar();
    std::optional<Fila> fila_elegida() const;

    Database& db;
    EmpleadoGetter empleado_getter;
    bool oscuro;
    QVBoxLayout* cuerpo = nullptr;  // the body layout, which holds barra
    QHBoxLayout* barra = nullptr;
    QLineEdit* busqueda = nullptr;
    ModeloTabla* modelo = nullptr;
    QTableView* tabla = nullptr;
    OrdenPorClave* proxy = nullptr;
    QLabel* pie = nullptr;

protected:
    void armar();
    // The list's standard buttons in the kit's colours ("+ Agregar …", "Editar", "Eliminar" or their
    // screen's wording); the screen places them in its row.
    QPushButton* boton_de_agregar(const QString& texto, std::function<void()> al_pulsar);
    QPushButton* boton_de_editar(std::function<void()> al_pulsar, const QString& texto = QStringLiteral("Editar"));
    QPushButton* boton_de_eliminar(std::function<void()> al_pulsar, const QString& texto = QStringLiteral("Eliminar"));

    virtual QList<Columna> columnas() = 0;
    virtual Filas buscar(const QString& texto) = 0;
    virtual void poner_botones(QHBoxLayout* barra);
    virtual void al_doble_clic();
    virtual QString texto_pie(const Filas& filas);

    QString titulo = {};
    QString ayuda_busqueda;
    tablas_qt::ColorDe color_fila = nullptr;
    tablas_qt::ColorDe fondo_fila = nullptr;
};
