#pragma once
// Cash shifts at the counter: the opening routine with its amount dialog, and the cash-cut dialog that
// counts the drawer against what should be in it before the store closes the shift.
#include "store/database.h"
#include "store/fila.h"

#include <QDialog>
#include <QString>

#include <optional>

class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace caja_qt {

constexpr double MONTO_MAXIMO = 1000000.0;

// Opens a shift for `usuario` after asking the amount and confirming it; yes when a shift was opened.
bool abrir_turno(QWidget* padre, Database& db, const QString& usuario);

// The cash cut of the open shift (nothing happens when none is open); yes when the shift was closed.
bool cerrar_turno(QWidget* padre, Database& db);

// "$" and the absolute value with thousands separators and two decimals: the sign goes in the caption.
QString monto_sin_signo(double monto);

}  // namespace caja_qt

class DialogoAbrirTurno : public QDialog {
    Q_OBJECT
public:
    explicit DialogoAbrirTurno(QWidget* padre = nullptr, Database* db = nullptr);

    QDoubleSpinBox* monto = nullptr;
    QPushButton* boton_abrir = nullptr;
    QPushButton* boton_cancelar = nullptr;
    QLabel* logo = nullptr;  // nothing when there is no logo
};

class DialogoCerrarTurno : public QDialog {
    Q_OBJECT
public:
    DialogoCerrarTurno(QWidget* padre, Database& db, const Fila& turno);

    double diferencia() const;
    bool cuadra() const;
    // Yes once the store closed the shift.
    bool cerrado() const { return cerrado_; }

    Fila turno;

    QDoubleSpinBox* contado = nullptr;
    QLineEdit* notas = nullptr;
    QLabel* linea_diferencia = nullptr;
    QPushButton* boton_cerrar = nullptr;
    QPushButton* boton_cancelar = nullptr;
    QLabel* logo = nullptr;
    // The breakdown as last drawn, caption and amount per row, for reading back.
    QWidget* desglose = nullptr;

    void pintar_diferencia();
    void confirmar();

private:
    void calcular();
    void armar_desglose();

    Database& db_;
    QVBoxLayout* lugar_desglose_ = nullptr;
    double esperado = 0.0;
    CorteCaja corte;
    double ventas_totales = 0.0;
    double ventas_no_efectivo = 0.0;
    bool cerrado_ = false;
};
