#pragma once
// The suppliers directory: list, add, edit, purchase history, and deletion by deactivation.
#include "qt_ui/kit/fichas_qt.h"

#include <QDialog>
#include <QList>
#include <QPair>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace proveedores_qt {
// The form's fields in order: (column, label).
extern const QList<QPair<QString, QString>> CAMPOS;
void registrar(pantallas_qt::Registro& registro);
}  // namespace proveedores_qt

class TabProveedores : public PantallaDeFichas {
    Q_OBJECT
public:
    explicit TabProveedores(const ContextoPantalla& contexto, std::function<void()> on_cambio = {});

    QPushButton* boton_historial = nullptr;

protected:
    QList<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    QString texto_pie(const Filas& filas) override;
    void poner_botones(QHBoxLayout* barra) override;
    void al_doble_clic() override;

private:
    // The selected supplier read again from the store, or nothing (after telling the user).
    std::optional<Fila> elegido_releido();
    void agregar();
    void editar();
    void historial();
    void eliminar();
    void tras_cambio();

    std::function<void()> on_cambio_;
};

class FormularioProveedor : public FormularioDeFicha {
    Q_OBJECT
public:
    FormularioProveedor(QWidget* padre, Database& db, const std::optional<Fila>& proveedor = std::nullopt);

    std::optional<qint64> proveedor_guardado_id() const { return guardado_id_; }

    struct Ui {
        QList<QLineEdit*> campos;  // in the order of CAMPOS
        QPushButton* guardar = nullptr;
    } ui;

private:
    void guardar();
};
