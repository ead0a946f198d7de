#pragma once
// Card terminals and invoicing at the counter: the charge starter, the charge waiting dialog, the
// terminal-charge log with the Stripe location form, and the invoice dialog.
#include "services/cfdi.h"
#include "services/cobros_comun.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

class Database;
class Fila;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TrabajoEnSegundoPlano;

namespace cobros_qt {

using cobros_comun::cargar_config_terminal;
using cobros_comun::terminal_configurada;

}  // namespace cobros_qt

// ---- card terminals: the charge starter ----

// Sends a charge to the configured terminal and writes its first row of `cobros_terminal`. Lives as
// long as one checkout dialog. One idempotency key serves the attempts for one amount until the
// provider took the charge (an order, or a PaymentIntent handed to the reader); after that the next
// attempt takes a new key, so a retry after a lost answer never charges twice and a new charge never
// brings back an ended one.
class CobradorTerminal {
public:
    CobradorTerminal(Database& db, QVariantMap config, std::function<std::optional<QString>()> empleado_getter,
                     std::optional<cobros_comun::AccesoApi> acceso = std::nullopt);

    QString proveedor() const { return cobros_comun::proveedor(config_); }
    QString terminal_id() const { return cobros_comun::terminal_id(config_); }
    QString clave_idempotencia(double monto);
    const QString& ultimo_error() const { return ultimo_error_; }

    // Blocking: the provider calls and the row in one go.
    std::optional<std::pair<QString, QVariantMap>> iniciar(double monto, const QString& descripcion);
    // The same in three steps, so the provider calls can run on a worker: `preparar` and `concluir` on
    // the thread of the store, `cobros_comun::enviar_cobro(pedido)` in between anywhere.
    cobros_comun::PedidoCobro preparar(double monto, const QString& descripcion);
    std::optional<std::pair<QString, QVariantMap>> concluir(const cobros_comun::PedidoCobro& pedido,
                                                            const cobros_comun::EnvioCobro& envio);

    qint64 anotar_pendiente(double monto, const QString& identificador, const QVariantMap& respuesta);
    // What the waiting dialog follows: the reader for Stripe (the wait follows the reader), the order
    // for Mercado Pago.
    std::pair<CuentaApi, QString> credencial_y_seguimiento(const QString& identificador) const;

    const cobros_comun::AccesoApi& acceso() const { return acceso_; }

private:
    Database& db_;
    QVariantMap config_;
    std::function<std::optional<QString>()> empleado_getter_;
    cobros_comun::AccesoApi acceso_;
    std::optional<QString> clave_;
    double monto_clave_ = 0;
    QString ultimo_error_;
};

// ---- invoices ----

namespace cobros_qt {

inline const QString NOMBRE_PUBLICO_GENERAL = QStringLiteral("PUBLICO EN GENERAL");
inline const QString REGIMEN_POR_OMISION = QStringLiteral("616");
inline const QString USO_POR_OMISION = QStringLiteral("S01");

// A stamping ready to be sent: the document, the provider account and what the row stores.
struct SolicitudFactura {
    nlohmann::ordered_json documento;
    cfdi::Cuenta cuenta;
    cfdi::Receptor receptor;
    double total = 0;  // the sale's stored total
};

struct Negativa {
    QString titulo, mensaje;
};

// The receiver as typed is trimmed (the RFC also upper-cased) and checked, then the provider settings,
// then the document is built from the stored sale. Reads only.
std::variant<SolicitudFactura, Negativa> preparar_factura(Database& db, qint64 venta_id, const cfdi::Receptor& capturado);

// An earlier attempt of this sale left without an answer, so it may be stamped at the provider already.
bool hubo_intento_sin_respuesta(Database& db, qint64 venta_id);

// The file name proposed for a sale's invoice PDF.
QString nombre_pdf(qint64 venta_id);

}  // namespace cobros_qt

// Stamps the CFDI 4.0 invoice of one stored sale, records the attempt and offers its PDF. A sale with a
// stamped invoice only ever shows that invoice. While the provider is being asked nothing in the dialog
// acts, not even Escape or the close box, so the answer always finds the dialog and is stored.
class DialogoGenerarFactura : public QDialog {
    Q_OBJECT
public:
    // The acting employee's user name; without a getter (or an empty name) the rows carry none.
    using EmpleadoGetter = std::function<QString()>;
    // Where the PDF goes: the save-file picker, unless a test puts its own.
    using ElegirArchivo = std::function<std::optional<QString>(QWidget* padre, const QString& sugerido)>;

    DialogoGenerarFactura(QWidget* padre, Database& db, qint64 venta_id, EmpleadoGetter empleado_getter = nullptr);

    bool timbrada() const { return timbrada_; }
    bool ocupado() const;
    bool vista_timbrada() const { return ui.generar == nullptr; }

    ElegirArchivo elegir_archivo;

    struct Ui {
        // The receiver form; all null in the stamped view.
        QLineEdit* rfc = nullptr;
        QLineEdit* nombre = nullptr;
        QComboBox* regimen = nullptr;
        QComboBox* uso = nullptr;
        QLineEdit* codigo_postal = nullptr;
        QLabel* estado = nullptr;
        QPushButton* generar = nullptr;
        QPushButton* cancelar = nullptr;
        // The stamped view's UUID, folio and date lines.
        QList<QLabel*> datos_timbre;
    } ui;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    void armar_timbrada(const Fila& fila, QVBoxLayout* cuerpo);
    void armar_formulario(QVBoxLayout* cuerpo);
    void generar();
    void al_timbrar(const cobros_qt::SolicitudFactura& s, const cfdi::Timbrado& t);
    void ofrecer_pdf(const QByteArray& pdf);

    Database& db_;
    qint64 venta_id_;
    double total_ = 0;
    std::optional<qint64> cliente_id_;
    EmpleadoGetter empleado_getter_;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
    bool timbrada_ = false;
};
