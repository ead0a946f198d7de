#pragma once
// The balance screen: a period's money figures, best and worst sellers, stock alerts, the period's
// sales and the last cash shifts, with the balance and sales-history exports.
#include "qt_ui/kit/pantallas_qt.h"
#include "store/database_reportes.h"
#include "store/fila.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class FiltroDeFechas;
class ModeloTabla;
class QLabel;
class QPushButton;
class QTableView;

namespace reporte {
struct ResumenBalance;
}

namespace reportes_qt {
constexpr int DIAS_POR_VENCER = 60;
void registrar(pantallas_qt::Registro& registro);
}  // namespace reportes_qt

// The balance record: every figure the balance report takes, for one period.
struct DatosBalance {
    ResumenPeriodo periodo{};  // ingresos ... faltantes_num
    double valor_inventario = 0.0;  // at cost, now, whatever the period
    double caja_inicial = 0.0;
    ResumenMovimientosServicios movimientos{};
    ResumenCajaServicios caja{};

    reporte::ResumenBalance para_el_reporte() const;
};

class TabReportes : public QWidget {
    Q_OBJECT
public:
    explicit TabReportes(const ContextoPantalla& contexto);

    void refrescar();
    // The period as (Desde, Hasta) "yyyy-MM-dd" texts; two empty texts when the filter is off.
    std::pair<QString, QString> rango() const;
    QString periodo_texto() const;
    // Raises ErrorValidacion when the stored opening cash is not a number.
    DatosBalance datos_del_balance(const QString& desde, const QString& hasta);

    void exportar_balance();
    void exportar_ventas();

    // The height the page cannot do without at that width (its tables shrink to a few rows): the
    // window's scroll area asks this of a page whose labels wrap, and the preferred height would make
    // the page scroll on a 768-px screen.
    int heightForWidth(int ancho) const override;

    bool oscuro = false;

    struct Ui {
        FiltroDeFechas* filtro = nullptr;
        QPushButton* exportar_balance = nullptr;
        QPushButton* exportar_ventas = nullptr;
        // In grid order: Ingresos, Costos, Ganancia operativa, No. de ventas, Devoluciones, Faltantes de
        // caja, Ganancia final, Valor inventario (costo), Turnos abiertos.
        QList<QLabel*> cifras;
        QTableView* tabla_mas = nullptr;
        ModeloTabla* modelo_mas = nullptr;
        QTableView* tabla_menos = nullptr;
        ModeloTabla* modelo_menos = nullptr;
        QTableView* tabla_stock_bajo = nullptr;
        ModeloTabla* modelo_stock_bajo = nullptr;
        QTableView* tabla_por_vencer = nullptr;
        ModeloTabla* modelo_por_vencer = nullptr;
        QTableView* tabla_ventas = nullptr;
        ModeloTabla* modelo_ventas = nullptr;
        QTableView* tabla_turnos = nullptr;
        ModeloTabla* modelo_turnos = nullptr;
    } ui;

private:
    void poner_cifra(int n, const QString& valor);

    Database& db_;
};
