#pragma once
// The one way a test acts on a modal dialog: AlMostrarse<D> runs its action on each dialog of type D
// right after its event loop starts (a dialog closed from inside its own show event would leave exec()
// waiting), and fails the test when no such dialog appeared while it lived. Install it before the
// silent mode, so that it acts before the silent mode closes the dialog.
#include "qt_ui/kit/dialogos_qt.h"

#include "comun/texto_legible.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <ostream>
#include <source_location>

template <typename D>
class AlMostrarse : public QObject {
public:
    explicit AlMostrarse(std::function<void(D*)> accion, std::source_location donde = std::source_location::current())
        : accion_(std::move(accion)), donde_(donde) {
        // The silent mode installs its closer on first use; ours must come later to be asked first.
        { auto primero = dialogos_qt::silenciar(); }
        qApp->installEventFilter(this);
    }
    ~AlMostrarse() override {
        qApp->removeEventFilter(this);
        if (veces == 0)
            ADD_FAILURE_AT(donde_.file_name(), static_cast<int>(donde_.line()))
                << "no " << D::staticMetaObject.className() << " appeared";
    }
    AlMostrarse(const AlMostrarse&) = delete;
    AlMostrarse& operator=(const AlMostrarse&) = delete;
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
    std::source_location donde_;
};

// What a message box said, for AlMostrarse<QMessageBox>.
struct CajaVista {
    QString titulo;
    QString texto;
};

// An action that keeps what the box said in `vista` and answers it with `boton`.
inline std::function<void(QMessageBox*)> responder(QMessageBox::StandardButton boton, CajaVista* vista = nullptr) {
    return [boton, vista](QMessageBox* caja) {
        if (vista) *vista = {caja->windowTitle(), caja->text()};
        caja->button(boton)->click();
    };
}
