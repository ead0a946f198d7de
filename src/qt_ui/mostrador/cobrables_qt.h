#pragma once
// What the cash register charges that is not merchandise: the consultation picker (a doctor at the
// clinic's one consultation price), the service picker (a service and, optionally, who performed it),
// their common frame, and the rule that tells a new line of this kind from one already in the cart.
#include "store/database.h"
#include "store/fila.h"

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace cobrables_qt {

// Yes when the cart line `item` is the line `nuevo` would be: a service by service and employee, anything
// else without product or service by its exact name.
bool mismo_renglon(const Renglon& item, const Renglon& nuevo);

}  // namespace cobrables_qt

// The frame both pickers share; each picker supplies confirmar().
class _DialogoElegir : public QDialog {
    Q_OBJECT
public:
    _DialogoElegir(QWidget* padre, const QString& titulo, const QString& emoji);

    QLabel* etiqueta(const QString& texto, bool ayuda = false);
    // The ending when there is nothing to choose: the notice in red and a single "Cerrar".
    void decir_que_falta(const QString& texto);
    // The normal ending: "Agregar a la venta" and "Cancelar".
    void botonera();

    QLabel* falta = nullptr;
    QPushButton* boton_agregar = nullptr;
    QPushButton* boton_cancelar = nullptr;
    QPushButton* boton_cerrar = nullptr;

protected:
    virtual void confirmar() = 0;
    QVBoxLayout* cuerpo = nullptr;
};

class DialogoElegirDoctor : public _DialogoElegir {
    Q_OBJECT
public:
    DialogoElegirDoctor(QWidget* padre, Database& db, double costo);
    // The consultation line once accepted, else nothing.
    std::optional<Renglon> renglon() const;

    QComboBox* lista = nullptr;  // nothing when no doctor is registered
    double costo = 0;

protected:
    void confirmar() override;

private:
    Filas doctores_;
    std::optional<Fila> resultado_;
};

class DialogoElegirServicio : public _DialogoElegir {
    Q_OBJECT
public:
    DialogoElegirServicio(QWidget* padre, Database& db);
    std::optional<Renglon> renglon() const;

    QComboBox* lista = nullptr;      // nothing when no service is registered
    QComboBox* empleados = nullptr;  // first entry: nobody

protected:
    void confirmar() override;

private:
    Filas servicios_;
    std::optional<Fila> resultado_;
    std::optional<QString> empleado_atendio_;
};
