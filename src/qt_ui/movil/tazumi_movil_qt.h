#pragma once
// The phone pairing screen: switches the phone server on when start-up could not, shows the pairing QR
// code on request for a chosen employee, renews the key to unpair every phone, and shows what arrived.
#include "qt_ui/kit/pantallas_qt.h"
#include "store/fila.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class Database;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class ServidorDeLaVentana;

namespace tazumi_movil_qt {
constexpr int MS_ENTRE_VIGILANCIAS = 1000;
constexpr int ESCALA_QR = 6;
// `texto` as a QR code of error-correction level M, `escala` pixels per module, a quiet zone of
// `margen` modules. A null image when the text cannot be encoded.
QImage imagen_qr(const QString& texto, int escala = ESCALA_QR, int margen = 2);
void registrar(pantallas_qt::Registro& registro);
}  // namespace tazumi_movil_qt

class DialogoElegirDueno : public QDialog {
    Q_OBJECT
public:
    DialogoElegirDueno(const Filas& empleados, QWidget* padre = nullptr);
    // The chosen employee; nothing when cancelled.
    const std::optional<Fila>& resultado() const { return resultado_; }
    QList<QPushButton*> botones;  // one per employee, in the order given
    QPushButton* cancelar = nullptr;

private:
    std::optional<Fila> resultado_;
};

class TabTazumiMovil : public QWidget {
    Q_OBJECT
public:
    TabTazumiMovil(Database& db, ServidorDeLaVentana* servidor, bool oscuro = false, QWidget* padre = nullptr);

    // Repaints the status; with the server on, shows its whole history and starts collecting its lines.
    void refrescar();
    // The pairing text for the owner being paired (none: without owner fields); the address looked up anew.
    QString texto_del_codigo();
    const std::optional<Fila>& dueno() const { return dueno_; }

    bool oscuro = false;
    QLabel* qr = nullptr;
    QLabel* estado = nullptr;
    QPushButton* boton_principal = nullptr;
    QPushButton* boton_desvincular = nullptr;
    QPlainTextEdit* bitacora = nullptr;
    QTimer vigilancia;

protected:
    void hideEvent(QHideEvent* evento) override;

private:
    void _pintar();
    void _alternar_codigo();
    bool _mostrar_qr();
    std::optional<Fila> _preguntar_de_quien();
    bool _encender();
    void _ocultar_qr();
    void _desvincular_todos();
    void _vigilar();

    Database& db_;
    ServidorDeLaVentana* servidor_;
    std::optional<Fila> dueno_;
};
