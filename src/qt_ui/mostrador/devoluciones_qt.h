#pragma once
// Returns: money given back for goods of a charged ticket, the goods restocked and the refund taken out
// of the drawer. Opened only by the cash register.
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database_devoluciones.h"

#include <QDialog>
#include <QMap>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace devoluciones_qt {

// What the ticket field holds: a sale number, a number beyond every sale id, or no number at all.
struct TicketLeido {
    bool es_numero = false;
    std::optional<qint64> venta_id{};  // nothing for a number no sale can have
};
// Trims, drops leading "#" and then leading "0"; what is left empty counts as 0.
TicketLeido leer_ticket(const QString& texto);

}  // namespace devoluciones_qt

class DialogoDevolucion : public QDialog {
    Q_OBJECT
public:
    DialogoDevolucion(QWidget* padre, Database& db, EmpleadoGetter empleado_getter = nullptr);

    // Yes once the store accepted the return.
    bool registrada() const { return registrada_; }
    const QList<RenglonDevolucion>& en_curso() const { return renglones_; }
    // The refund of the return in progress, priced as the store prices it.
    double total() const { return reembolso_.monto_total; }

    struct Ui {
        QLineEdit* ticket = nullptr;
        QPushButton* buscar = nullptr;
        QLabel* info = nullptr;
        QTableView* tabla_venta = nullptr;
        QSpinBox* cantidad = nullptr;
        QPushButton* agregar = nullptr;
        QPushButton* quitar = nullptr;
        QTableView* tabla_devolucion = nullptr;
        QLineEdit* motivo = nullptr;
        QLabel* total = nullptr;
        QPushButton* registrar = nullptr;
        QPushButton* cancelar = nullptr;
    } ui;
    ModeloTabla* modelo_venta = nullptr;
    ModeloTabla* modelo_devolucion = nullptr;

    void buscar();
    void agregar();
    void quitar();
    void registrar();

private:
    struct Disponible {
        QString nombre;
        double precio_unitario = 0.0;
        qint64 disponible = 0;
    };
    void olvidar_venta();
    void pintar_devolucion();

    Database& db_;
    EmpleadoGetter empleado_getter_;
    OrdenPorClave* proxy_venta_ = nullptr;
    OrdenPorClave* proxy_devolucion_ = nullptr;
    std::optional<Fila> venta_;
    QMap<ClaveDevolucion, Disponible> disponibles_;
    QList<RenglonDevolucion> renglones_;
    ReembolsoDevolucion reembolso_;
    bool registrada_ = false;
};
