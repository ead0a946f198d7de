/*
 * Wraps a real CobroConTerminal in a small dialog so that a test can drive a sale from choosing
 * the method to saving it. A change of method is first put to the terminal, which may refuse it,
 * and closing through reject() asks it too. Confirming runs registrar(), which passes the sale
 * options to the terminal, writes the sale, reports its id back and only then accepts. The
 * widgets, the failure switch and the resulting id are public for tests to click, set and read.
 */
#pragma once
// A small stand-in for the checkout, holding the terminal side exactly where the real one does: the
// method list, a client list the approval locks, the confirmation that records the sale, and the
// cancel guard.
#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "store/database.h"
#include "store/errores.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

class CheckoutDePrueba : public QDialog {
public:
    CheckoutDePrueba(Database& db, double total, std::optional<cobros_comun::AccesoApi> acceso = std::nullopt)
        : db_(db), total_(total) {
        auto* v = new QVBoxLayout(this);
        metodo = new QComboBox;
        metodo->addItems({"Efectivo", "Tarjeta", "Transferencia"});
        cliente = new QComboBox;
        cliente->addItems({"Cliente Mostrador", "Ana López"});
        confirmar = new QPushButton("Confirmar venta");
        cancelar = new QPushButton("Cancelar");
        v->addWidget(metodo);
        v->addWidget(cliente);
        auto* lugar = new QVBoxLayout;
        v->addLayout(lugar);
        v->addWidget(confirmar);
        v->addWidget(cancelar);
        terminal = new CobroConTerminal(
            db,
            {.dialogo = this,
             .total = [this] { return total_; },
             .lineas = [] { return 2; },
             .bloquear_cliente = [this](bool b) { cliente->setEnabled(!b); },
             .habilitar_acciones =
                 [this](bool b) {
                     confirmar->setEnabled(b);
                     cancelar->setEnabled(b);
                 }},
            [] { return QStringLiteral("cajera"); }, acceso);
        // Waits of a few milliseconds keep the tests that depend on the terminal quick.
        terminal->ms_entre_consultas = 20;
        terminal->ms_tras_error = 30;
        terminal->armar(lugar);
        // The starting method is reported by hand because the signal is connected only afterwards
        // and would not announce it.
        terminal->al_cambiar_metodo(QString(), metodo->currentText());
        antes_ = metodo->currentText();
        connect(metodo, &QComboBox::currentTextChanged, this, [this](const QString& despues) {
            if (!terminal->al_cambiar_metodo(antes_, despues)) {
                // Without the blocker, restoring the old text would emit currentTextChanged and
                // put the undo to the terminal as a new change. antes_ keeps the last accepted
                // method.
                const QSignalBlocker b(metodo);
                metodo->setCurrentText(antes_);
                return;
            }
            antes_ = despues;
        });
        connect(confirmar, &QPushButton::clicked, this, dialogos_qt::protegido(this, [this] { registrar(); }));
        connect(cancelar, &QPushButton::clicked, this, [this] { reject(); });
    }

    void reject() override {
        // The Cancel button and the Escape key both end here, so one check covers both.
        if (!terminal->puede_cancelar()) return;
        QDialog::reject();
    }

    void registrar() {
        try {
            // Thrown before the terminal or the database is called, so a simulated failure stores
            // no sale and leaves venta_id empty.
            if (falla_al_guardar) throw std::runtime_error("disco lleno");
            Carrito carrito{{.nombre = "Consulta", .cantidad = 1, .precio_unitario = total_}};
            OpcionesVenta op{.empleado_usuario = QStringLiteral("cajera")};
            // Has to run before registrar_venta, which receives this same op.
            terminal->al_registrar(op);
            venta_id = db_.registrar_venta(carrito, metodo->currentText(), cliente->currentText(), std::nullopt, op);
        } catch (const ErrorValidacion& e) {
            dialogos_qt::showerror("No se pudo cobrar", e.mensaje(), this);
            return;
        } catch (const std::exception& e) {
            QString texto = QStringLiteral("No se pudo registrar la venta:\n%1").arg(QString::fromUtf8(e.what()));
            const QString aviso = terminal->aviso_tras_falla();
            if (!aviso.isEmpty()) texto += QStringLiteral("\n\n") + aviso;
            dialogos_qt::showerror("Error", texto, this);
            return;
        }
        terminal->tras_registrar(*venta_id);
        accept();
    }

    QComboBox* metodo = nullptr;
    QComboBox* cliente = nullptr;
    QPushButton* confirmar = nullptr;
    QPushButton* cancelar = nullptr;
    CobroConTerminal* terminal = nullptr;
    bool falla_al_guardar = false;
    std::optional<qint64> venta_id;

private:
    Database& db_;
    double total_;
    QString antes_;
};
