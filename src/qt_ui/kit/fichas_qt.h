#pragma once
// What the list-and-form screens of one shape share (vets, services, suppliers, employees, clients): the
// list's three standard buttons and the selected row read afresh, and the form's store, row id, saved id
// and question before dropping what was typed. What each screen shows, adds, reads and writes stays its own.
#include "qt_ui/kit/tablas_qt.h"

#include <QDialog>

#include <functional>
#include <optional>

class QPushButton;

// A list of records, each added and edited through a form.
class PantallaDeFichas : public PantallaTabla {
    Q_OBJECT
public:
    using PantallaTabla::PantallaTabla;

    QPushButton* boton_agregar = nullptr;
    QPushButton* boton_editar = nullptr;
    QPushButton* boton_eliminar = nullptr;  // null where the screen leaves it out

protected:
    // The selected row read again from the store by its id (another screen or the phone may have changed
    // it), or nothing after telling the user `sin_eleccion`.
    std::optional<Fila> releer_elegida(const QString& sin_eleccion,
                                       const std::function<std::optional<Fila>(qint64)>& leer);
};

// The form of one record: new when built without a row, else editing the row's id.
class FormularioDeFicha : public QDialog {
    Q_OBJECT
public:
    // With `pregunta_al_descartar`, Esc, the close box and "Cancelar" ask before dropping what was typed.
    FormularioDeFicha(QWidget* padre, Database& db, const std::optional<Fila>& fila, bool pregunta_al_descartar = true);

    void reject() override;

protected:
    Database& db_;
    std::optional<qint64> id_;
    std::optional<qint64> guardado_id_;
};
