/*
 * Makes a spin box select its whole number when it is focused or clicked, so the next key replaces
 * it, and builds decimal fields that fit this habit. One event filter on the application watches
 * the events and queues the selection without consuming them.
 */
#include "qt_ui/campos_qt.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTimer>

namespace {

// Read-only boxes are left out, since typing cannot replace their value.
QAbstractSpinBox* campo_de(QObject* objeto) {
    if (!objeto) return nullptr;
    auto* campo = qobject_cast<QAbstractSpinBox*>(objeto);
    // Mouse events reach the line editor inside the box, not the box.
    if (!campo) campo = qobject_cast<QAbstractSpinBox*>(objeto->parent());
    if (!campo || campo->isReadOnly()) return nullptr;
    return campo;
}

void seleccionar_luego(QAbstractSpinBox* campo, bool solo_sin_seleccion) {
    QPointer<QAbstractSpinBox> vivo(campo);
    // The zero timer lets Qt finish handling the event first, as that handling may itself change
    // the selection. The field can be gone or unfocused by then, hence the checks.
    QTimer::singleShot(0, campo, [vivo, solo_sin_seleccion] {
        if (!vivo || !vivo->hasFocus()) return;
        // After a click, digits the user picked by dragging stay picked.
        if (solo_sin_seleccion) {
            const QLineEdit* editor = vivo->findChild<QLineEdit*>();
            if (editor && editor->hasSelectedText()) return;
        }
        vivo->selectAll();
    });
}

// With nothing below 0 to hold, a minus sign is refused at the key, instead of leaving a half-read
// figure such as "$ -00" on screen.
class CampoDecimal : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QValidator::State validate(QString& texto, int& posicion) const override {
        if (minimum() >= 0 && texto.contains(QLatin1Char('-'))) return QValidator::Invalid;
        return QDoubleSpinBox::validate(texto, posicion);
    }
};

}  // namespace

bool SeleccionarAlEnfocar::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (tipo == QEvent::FocusIn || tipo == QEvent::MouseButtonRelease) {
        if (QAbstractSpinBox* campo = campo_de(objeto)) seleccionar_luego(campo, tipo == QEvent::MouseButtonRelease);
    }
    return false;
}

namespace campos_qt {

SeleccionarAlEnfocar* que_las_cantidades_se_reemplacen(QApplication* app) {
    // The application owns the filter; the pointer turns null if it is destroyed, so a later
    // application gets a new one.
    static QPointer<SeleccionarAlEnfocar> filtro;
    if (!app) return filtro;
    if (!filtro) filtro = new SeleccionarAlEnfocar(app);
    app->removeEventFilter(filtro);
    app->installEventFilter(filtro);
    return filtro;
}

}  // namespace campos_qt

QDoubleSpinBox* campos_qt::campo_decimal(QWidget* padre, const Decimal& como) {
    auto* campo = new CampoDecimal(padre);
    campo->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    campo->setRange(0.0, como.maximo);
    campo->setDecimals(como.decimales);
    campo->setGroupSeparatorShown(como.separadores);
    campo->setPrefix(como.prefijo);
    campo->setValue(0.0);
    return campo;
}
