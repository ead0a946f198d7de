#pragma once
// Purchases from a supplier: the cart that raises stock and sets costs when registered, the history,
// and the quantity-and-cost dialog that the shopping-list editor uses too.
#include "qt_ui/kit/pantallas_qt.h"
#include "store/database_inventario.h"
#include "store/fila.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ModeloTabla;
class OrdenPorClave;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace compras_qt {
inline constexpr int MAXIMO_RESULTADOS = 30;
// Shown after the name of a cart line whose product left the catalogue.
inline const QString MARCA_FUERA_DE_CATALOGO = QStringLiteral("(ya no está en el catálogo)");
void registrar(pantallas_qt::Registro& registro);
}  // namespace compras_qt

class TabCompras : public QWidget {
    Q_OBJECT
public:
    explicit TabCompras(const ContextoPantalla& contexto, std::function<void()> on_cambio = {});

    // Both supplier pickers and the history; never the cart or the notes.
    void refrescar();
    void refrescar_proveedores();
    // Fills the cart from a shopping list (its header and lines as the store reads them); registers nothing.
    void cargar_lista(const Fila& lista, const Filas& detalle);

    const QList<RenglonCompra>& carrito() const { return carrito_; }
    double total() const;
    // The list whose lines fill the cart, marked bought when this purchase is registered.
    std::optional<qint64> lista_cargada() const { return lista_cargada_; }

    bool oscuro = false;

    struct Ui {
        QComboBox* proveedor = nullptr;  // item data: supplier id
        QLineEdit* busqueda = nullptr;
        QTableView* resultados = nullptr;
        ModeloTabla* modelo_resultados = nullptr;
        QPushButton* agregar = nullptr;
        QPushButton* quitar = nullptr;
        QPushButton* vaciar = nullptr;
        QTableView* tabla_carrito = nullptr;
        ModeloTabla* modelo_carrito = nullptr;
        QLineEdit* notas = nullptr;
        QLabel* total = nullptr;
        QPushButton* registrar = nullptr;
        QComboBox* filtro = nullptr;  // item data: supplier id, none for "Todos"
        QPushButton* exportar = nullptr;
        QPushButton* listas = nullptr;
        QTableView* historial = nullptr;
        ModeloTabla* modelo_historial = nullptr;
    } ui;

private:
    void buscar();
    void cargar_historial();
    void dibujar_carrito();
    void agregar();
    void quitar();
    void vaciar();
    void registrar_compra();
    void exportar();
    void abrir_listas();
    std::optional<qint64> proveedor_elegido() const;

    Database& db_;
    EmpleadoGetter empleado_getter_;
    std::function<void()> on_cambio_;
    QList<RenglonCompra> carrito_;
    std::optional<qint64> lista_cargada_;
    OrdenPorClave* orden_resultados_ = nullptr;
    OrdenPorClave* orden_carrito_ = nullptr;
};

class DialogoCantidadCosto : public QDialog {
    Q_OBJECT
public:
    DialogoCantidadCosto(QWidget* padre, const Fila& producto);

    qint64 cantidad() const;
    double costo() const;

    struct Ui {
        QSpinBox* cantidad = nullptr;
        QDoubleSpinBox* costo = nullptr;
        QPushButton* agregar = nullptr;
    } ui;
};
