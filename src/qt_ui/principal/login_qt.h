#pragma once
// The sign-in window: the employee is picked from a list and the store checks the password.
#include "store/fila.h"

#include <QDialog>

#include <optional>

class Database;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class VentanaLogin : public QDialog {
    Q_OBJECT
public:
    explicit VentanaLogin(Database& db, QWidget* padre = nullptr, bool oscuro = false,
                          const std::optional<QString>& carpeta_logo = std::nullopt);

    // The signed-in employee's row after an accepted close, else nothing.
    const std::optional<Fila>& empleado() const { return empleado_; }

    QComboBox* usuario = nullptr;
    QLineEdit* password = nullptr;
    QLabel* error = nullptr;
    QPushButton* entrar = nullptr;
    QPushButton* cancelar = nullptr;
    QLabel* logo = nullptr;  // nullptr when the business has no logo

    void _entrar();
    void reject() override;

private:
    Database& db_;
    std::optional<Fila> empleado_;
};
