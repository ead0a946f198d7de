/*
 * Re-reads a list's selected row by its id, and gives a record form its id and its check before
 * closing.
 */
#include "qt_ui/kit/fichas_qt.h"

#include "qt_ui/kit/descarte_qt.h"
#include "qt_ui/kit/dialogos_qt.h"

std::optional<Fila> PantallaDeFichas::releer_elegida(const QString& sin_eleccion,
                                                     const std::function<std::optional<Fila>(qint64)>& leer) {
    const auto elegida = fila_elegida();
    if (!elegida) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), sin_eleccion, this);
        return std::nullopt;
    }
    // Only the id is taken from the selected row; an empty result from `leer` goes back to the
    // caller with no message shown here.
    return leer(elegida->entero(QStringLiteral("id")));
}

FormularioDeFicha::FormularioDeFicha(QWidget* padre, Database& db, const std::optional<Fila>& fila,
                                     bool pregunta_al_descartar)
    : QDialog(padre), db_(db) {
    if (pregunta_al_descartar) new VigiaDeCambios(this);
    if (fila) id_ = fila->entero(QStringLiteral("id"));
}

// QDialog routes Esc and the close box here too, while accept() does not pass through.
void FormularioDeFicha::reject() {
    if (VigiaDeCambios::deja_cerrar(this)) QDialog::reject();  // a form without a watcher closes at once
}
