#pragma once
// The administration screens: cash and stock movements recorded by hand, the controlled-drug book and
// the audit log.
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/fila.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class FiltroDeFechas;
class ModeloTabla;
class OrdenPorClave;
class QComboBox;
class QHBoxLayout;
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

namespace administracion_qt {
// The Spanish label of every audit action code, in the order the codes are told.
extern const QList<QPair<QString, QString>> ACCIONES_ETIQUETAS;
QMap<QString, QString> etiquetas_de_acciones();
// The label of the row's action code, or the code itself when it has none.
QString _etiqueta_accion(const Fila& r);
// The rows a list screen reads at most; its export reads every row of the same filter.
constexpr int LIMITE_EN_PANTALLA = 500;
}  // namespace administracion_qt

// A list screen with a date filter that starts off (the whole history is what is wanted most of the
// time), and an export of what its filter line says.
class ConFiltroDeFechas : public PantallaTabla {
    Q_OBJECT
public:
    explicit ConFiltroDeFechas(const ContextoPantalla& contexto);

    std::pair<std::optional<QString>, std::optional<QString>> rango() const;
    // The filter line of the sheet: the period, and the trimmed search in quotes when there is one.
    QString texto_del_filtro() const;

    FiltroDeFechas* filtro = nullptr;
    QPushButton* boton_exportar = nullptr;

protected:
    void poner_filtro_fechas(QHBoxLayout* barra);
    // The filter in its own row under the search row; called after armar().
    void filtro_bajo_la_busqueda();
    // The rows of the dates and the search, newest first; `limite` negative: all of them.
    virtual Filas leer(const QString& texto, int limite) = 0;
    Filas buscar(const QString& texto) override;
    // Every row the filter covers, for the sheet (not only those the screen holds).
    Filas filas_para_exportar();
};

class TabControlados : public ConFiltroDeFechas {
    Q_OBJECT
public:
    explicit TabControlados(const ContextoPantalla& contexto);
    void exportar();

protected:
    QList<Columna> columnas() override;
    Filas leer(const QString& texto, int limite) override;
    void poner_botones(QHBoxLayout* barra) override;
    QString texto_pie(const Filas& filas) override;
};

class TabAuditoria : public ConFiltroDeFechas {
    Q_OBJECT
public:
    explicit TabAuditoria(const ContextoPantalla& contexto);
    void exportar();

protected:
    QList<Columna> columnas() override;
    Filas leer(const QString& texto, int limite) override;
    void poner_botones(QHBoxLayout* barra) override;
    QString texto_pie(const Filas& filas) override;
};
