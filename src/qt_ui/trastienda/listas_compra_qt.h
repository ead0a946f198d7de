#pragma once
// Shopping lists: what has to be ordered, written, printed and passed to the purchase cart. Saving a
// list buys nothing; only a purchase registered on the purchases screen moves stock and costs.
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "store/database_inventario.h"
#include "store/fila.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ModeloTabla;
class OrdenPorClave;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace listas_compra_qt {
inline constexpr int MAXIMO_RESULTADOS = 30;
inline const QString SIN_PROVEEDOR = QStringLiteral("Sin definir");

// Merges a line into the list: the same product grows its quantity and takes the new cost unless it is
// 0 or empty, keeping its place; anything else is appended.
void sumar_item(QList<RenglonListaCompra>& items, const RenglonListaCompra& nuevo);
double total_estimado(const QList<RenglonListaCompra>& items);
// Lines whose cost is empty or 0.
int renglones_sin_costo(const Filas& detalle);
}  // namespace listas_compra_qt

// Receives the list header and its lines when the user passes a list to the purchase.
using PasarACompra = std::function<void(const Fila& lista, const Filas& detalle)>;

class DialogoListasCompra : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoListasCompra(QWidget* padre, Database& db, EmpleadoGetter empleado_getter = {},
                        PasarACompra on_pasar_a_compra = {});

    void recargar();

    struct Ui {
        QPushButton* nueva = nullptr;
        QPushButton* abrir = nullptr;
        QPushButton* pasar = nullptr;
        QPushButton* imprimir = nullptr;
        QPushButton* eliminar = nullptr;
        QTableView* tabla = nullptr;
        ModeloTabla* modelo = nullptr;
    } ui;

private:
    std::optional<qint64> elegida();
    void nueva();
    void abrir();
    void pasar();
    void imprimir();
    void eliminar();

    Database& db_;
    EmpleadoGetter empleado_getter_;
    PasarACompra on_pasar_;
    OrdenPorClave* orden_ = nullptr;
};

class DialogoEditarLista : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoEditarLista(QWidget* padre, Database& db, std::optional<qint64> lista_id = std::nullopt,
                       EmpleadoGetter empleado_getter = {});

    const QList<RenglonListaCompra>& items() const { return items_; }
    std::optional<qint64> guardada_id() const { return guardada_id_; }

    struct Ui {
        QLineEdit* nombre = nullptr;
        QComboBox* proveedor = nullptr;  // item data: supplier id, none for "Sin definir"
        QLineEdit* busqueda = nullptr;
        QPushButton* sugerir = nullptr;
        QTableView* resultados = nullptr;
        ModeloTabla* modelo_resultados = nullptr;
        QPushButton* agregar = nullptr;
        QPushButton* quitar = nullptr;
        QPushButton* vaciar = nullptr;
        QTableView* tabla_items = nullptr;
        ModeloTabla* modelo_items = nullptr;
        QLineEdit* notas = nullptr;
        QLabel* total = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

    void reject() override;  // asks before dropping what was typed

private:
    void buscar();
    void dibujar_items();
    void agregar();
    void sugerir();
    void quitar();
    void vaciar();
    void guardar();

    Database& db_;
    std::optional<qint64> lista_id_;
    EmpleadoGetter empleado_getter_;
    QList<RenglonListaCompra> items_;
    std::optional<qint64> guardada_id_;
    OrdenPorClave* orden_resultados_ = nullptr;
    OrdenPorClave* orden_items_ = nullptr;
};
