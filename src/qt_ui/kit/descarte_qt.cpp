/*
 * Detects unsaved edits in a dialog by comparing the text of its inputs with a stored copy. The
 * event filter takes that copy at the dialog's first Show; when the dialog wants to close,
 * deja_cerrar finds the watcher, which reads the inputs again and asks only if something differs.
 * olvidar replaces the stored copy, so later edits are measured from that moment.
 */
#include "qt_ui/kit/descarte_qt.h"

#include "qt_ui/kit/dialogos_qt.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <utility>

namespace {
const char* const SIN_CONTAR = "vigia_sin_contar";
}

VigiaDeCambios::VigiaDeCambios(QDialog* formulario, std::function<QString()> fuera_de_los_campos)
    : QObject(formulario), formulario_(formulario), fuera_(std::move(fuera_de_los_campos)) {
    formulario_->installEventFilter(this);
}

bool VigiaDeCambios::deja_cerrar(QDialog* formulario) {
    // The constructor makes the watcher a direct child of its form, so the search stops at that
    // level and cannot pick up the watcher of a dialog nested inside.
    auto* vigia = formulario->findChild<VigiaDeCambios*>(QString(), Qt::FindDirectChildrenOnly);
    return !vigia || vigia->dejar_cerrar();
}

void VigiaDeCambios::sin_contar(QWidget* campo) { campo->setProperty(SIN_CONTAR, true); }

bool VigiaDeCambios::eventFilter(QObject* objeto, QEvent* evento) {
    // Once a copy exists, hiding and showing the form again must not renew it, or edits made
    // before would count as untouched.
    if (objeto == formulario_ && evento->type() == QEvent::Show && !tomada_) olvidar();
    return false;
}

QList<VigiaDeCambios::Valor> VigiaDeCambios::foto() const {
    QList<Valor> valores;
    // Entries are compared by position and by widget, so an input added or deleted after the copy
    // was taken also counts as a change.
    for (QWidget* campo : formulario_->findChildren<QWidget*>()) {
        if (campo->property(SIN_CONTAR).toBool()) continue;
        QString texto;
        if (auto* linea = qobject_cast<QLineEdit*>(campo)) {
            // A combo's or spin box's own line is read through its owner.
            if (qobject_cast<QComboBox*>(linea->parentWidget()) || qobject_cast<QAbstractSpinBox*>(linea->parentWidget()))
                continue;
            texto = linea->text();
        } else if (auto* plano = qobject_cast<QPlainTextEdit*>(campo)) {
            texto = plano->toPlainText();
        } else if (auto* rico = qobject_cast<QTextEdit*>(campo)) {
            texto = rico->toPlainText();
        } else if (auto* combo = qobject_cast<QComboBox*>(campo)) {
            texto = combo->currentText();
        } else if (auto* giro = qobject_cast<QAbstractSpinBox*>(campo)) {
            texto = giro->text();
        } else if (auto* boton = qobject_cast<QAbstractButton*>(campo); boton && boton->isCheckable()) {
            texto = boton->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        } else {
            continue;
        }
        valores.append({campo, texto});
    }
    return valores;
}

bool VigiaDeCambios::tocado() const {
    if (!tomada_) return false;
    return foto() != foto_ || (fuera_ && fuera_() != fuera_foto_);
}

void VigiaDeCambios::olvidar() {
    foto_ = foto();
    if (fuera_) fuera_foto_ = fuera_();
    tomada_ = true;
}

bool VigiaDeCambios::dejar_cerrar() {
    if (!tocado()) return true;
    return dialogos_qt::askyesno(descarte_qt::TITULO, descarte_qt::PREGUNTA, formulario_);
}
