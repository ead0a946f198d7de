#include "qt_ui/kit/fichas_qt.h"

#include "qt_ui/kit/descarte_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QPushButton>

using namespace estilos_qt;

QPushButton* PantallaDeFichas::boton_de_agregar(const QString& texto, std::function<void()> al_pulsar) {
    return boton(texto, EXITO, std::move(al_pulsar), QStringLiteral("white"), EXITO_OSCURO);
}

QPushButton* PantallaDeFichas::boton_de_editar(std::function<void()> al_pulsar) {
    return boton(QStringLiteral("Editar"), AZUL_SUAVE, std::move(al_pulsar), PRIMARIO_OSCURO, QStringLiteral("#bbdefb"));
}

QPushButton* PantallaDeFichas::boton_de_eliminar(std::function<void()> al_pulsar) {
    return boton(QStringLiteral("Eliminar"), PELIGRO, std::move(al_pulsar), QStringLiteral("white"),
                 QStringLiteral("#a01f1f"));
}

std::optional<Fila> PantallaDeFichas::releer_elegida(const QString& sin_eleccion,
                                                     const std::function<std::optional<Fila>(qint64)>& leer) {
    const auto elegida = fila_elegida();
    if (!elegida) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), sin_eleccion, this);
        return std::nullopt;
    }
    return leer(elegida->entero(QStringLiteral("id")));
}

FormularioDeFicha::FormularioDeFicha(QWidget* padre, Database& db, const std::optional<Fila>& fila,
                                     bool pregunta_al_descartar)
    : QDialog(padre), db_(db) {
    if (pregunta_al_descartar) new VigiaDeCambios(this);
    if (fila) id_ = fila->entero(QStringLiteral("id"));
}

void FormularioDeFicha::reject() {
    if (VigiaDeCambios::deja_cerrar(this)) QDialog::reject();  // a form without a watcher closes at once
}
