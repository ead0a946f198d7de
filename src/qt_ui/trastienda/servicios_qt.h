/*
 * Pairs a list screen with the modal form it opens: the form adds and edits rows in the store, the
 * screen deletes them and refreshes after each change.
 */
#pragma once
// The price list of services: name, public price, category, what giving it costs, commission, duration.
#include "qt_ui/kit/fichas_qt.h"

#include <QDialog>

#include <optional>

// Forward declarations are enough, since only pointers to these widgets are held here.
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace servicios_qt {
inline const QString EJEMPLOS = QStringLiteral("Ej: Inyectables, Sueros, Chequeos, Curaciones, Toma de presión…");
void registrar(pantallas_qt::Registro& registro);
}  // namespace servicios_qt

class TabServicios : public PantallaDeFichas {
    Q_OBJECT
public:
    TabServicios(const ContextoPantalla& contexto, bool puede_eliminar = true);

protected:
    QList<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    QString texto_pie(const Filas& filas) override;
    void poner_botones(QHBoxLayout* barra) override;
    // Double-clicking a row does the same as the edit button.
    void al_doble_clic() override { editar(); }

private:
    std::optional<Fila> elegido_releido();
    void agregar();
    void editar();
    void eliminar();

    // Fixed at construction and needed before the buttons are built.
    bool puede_eliminar_;
};

class FormularioServicio : public FormularioDeFicha {
    Q_OBJECT
public:
    FormularioServicio(QWidget* padre, Database& db, const std::optional<Fila>& servicio = std::nullopt);

    // Set by guardar() once the store has taken the data: the new row's id, or the same id after
    // an edit.
    std::optional<qint64> servicio_guardado_id() const { return guardado_id_; }

    struct Ui {
        QLineEdit* nombre = nullptr;
        QDoubleSpinBox* costo = nullptr;
        QComboBox* categoria = nullptr;
        QDoubleSpinBox* costo_estimado = nullptr;
        QDoubleSpinBox* comision = nullptr;
        QSpinBox* duracion = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

private:
    void guardar();
};
