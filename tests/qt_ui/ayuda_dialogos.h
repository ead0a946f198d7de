#pragma once
// Acts on a modal dialog of type D each time one is shown, right after its event loop starts (a dialog
// closed from inside its own show event would leave exec() waiting). Install it before the silent mode,
// so that it acts before the silent mode closes the dialog.
#include "qt_ui/dialogos_qt.h"

#include "comun/texto_legible.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <ostream>

template <typename D>
class AlMostrarse : public QObject {
public:
    explicit AlMostrarse(std::function<void(D*)> accion) : accion_(std::move(accion)) {
        // The silent mode installs its closer on first use; ours must come later to be asked first.
        { auto primero = dialogos_qt::silenciar(); }
        qApp->installEventFilter(this);
    }
    ~AlMostrarse() override { qApp->removeEventFilter(this); }
    int veces = 0;

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Show) {
            if (auto* dialogo = qobject_cast<D*>(objeto)) {
                ++veces;
                QPointer<D> vivo(dialogo);
                QTimer::singleShot(0, dialogo, [this, vivo] {
                    if (vivo && vivo->isVisible()) accion_(vivo.data());
                });
            }
        }
        return false;
    }

private:
    std::function<void(D*)> accion_;
};
