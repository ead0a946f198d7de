#pragma once
// The administration screens: cash and stock movements recorded by hand.
#include "qt_ui/pantallas_qt.h"
#include "store/fila.h"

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

namespace administracion_qt {
inline const QString COLOR_ENTRADA = QStringLiteral("#2e7d32");
inline const QString COLOR_SALIDA = QStringLiteral("#c62828");
// The shown choice of a movement-type combo in bold in its colour; the drop-down keeps each entry's own.
void _pintar_combo(QComboBox* combo);
void registrar(pantallas_qt::Registro& registro);
}  // namespace administracion_qt

class TabMovimientos : public QWidget {
    Q_OBJECT
public:
    explicit TabMovimientos(const ContextoPantalla& contexto, std::function<void()> on_cambio_inventario = {});

    // Re-reads both lists and the balance line; the product line keeps its last reading.
    void refrescar();

    bool oscuro = false;
    const std::optional<Fila>& producto_actual() const { return producto_actual_; }

    struct Ui {
        QComboBox* tipo_caja = nullptr;
        QDoubleSpinBox* monto = nullptr;
        QLineEdit* concepto = nullptr;
        QPushButton* registrar_caja = nullptr;
        QLabel* saldo = nullptr;
        QTableView* tabla_caja = nullptr;
        ModeloTabla* modelo_caja = nullptr;
        QLineEdit* codigo = nullptr;
        QPushButton* buscar = nullptr;
        QLabel* producto = nullptr;
        QComboBox* tipo_inventario = nullptr;
        QSpinBox* cantidad = nullptr;
        QLineEdit* motivo = nullptr;
        QPushButton* registrar_inventario = nullptr;
        QTableView* tabla_inventario = nullptr;
        ModeloTabla* modelo_inventario = nullptr;
    } ui;

private:
    void registrar_caja();
    void buscar_producto();
    void registrar_inventario();
    void poner_producto(const QString& texto, const QString& estilo);

    Database& db_;
    EmpleadoGetter empleado_getter_;
    std::function<void()> on_cambio_inventario_;
    std::optional<Fila> producto_actual_;
};
