#pragma once
// Card terminals and invoicing at the counter: the charge starter, the charge waiting dialog, the
// terminal-charge log with the Stripe location form, and the invoice dialog.
#include "services/cfdi.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "services/cobros_comun.h"
#include "store/fila.h"

#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class Database;
struct OpcionesVenta;
class Fila;
struct VentaConDetalle;
class ModeloTabla;
class OrdenPorClave;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
class TrabajoEnSegundoPlano;
struct Columna;

namespace cobros_qt {

using cobros_comun::cargar_config_terminal;
using cobros_comun::terminal_configurada;

constexpr int MS_ENTRE_CONSULTAS = 2000;
constexpr int MS_TRAS_ERROR = 3000;

// The menu openers of this module ("cobros_terminal": the terminal-charge log), and the terminal side
// of the cash register's checkout.
void registrar(pantallas_qt::Registro& r);

inline const QString TEXTO_BOTON_TERMINAL = QStringLiteral("💳 Cobrar en terminal");
inline const QString DONDE_REVISAR = QStringLiteral("Configuración > Mi Sistema > Cobros con terminal");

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
    std::optional<QString> empleado() const { return empleado_getter_ ? empleado_getter_() : std::nullopt; }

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

// ---- card terminals: the charge waiting dialog ----

// Follows a charge already on the terminal until it is paid, fails, or the cashier cancels it; it
// writes nothing. Each poll runs off the GUI thread and the next one is armed only after its answer was
// handled, so calls never overlap. Closing in any way cancels the charge at the provider first; a
// cancellation asked while a poll is out is held until that poll is answered.
class DialogoEsperandoCobro : public QDialog {
    Q_OBJECT
public:
    static inline const QStringList ESTADOS_MP_EXITO = {QStringLiteral("processed")};
    static inline const QStringList ESTADOS_MP_FALLO = {QStringLiteral("failed"), QStringLiteral("expired"),
                                                        QStringLiteral("canceled")};
    // Shown while a charge whose cancellation the terminal service refused is still watched.
    static inline const QString TEXTO_CANCELAR_EN_TERMINAL = QStringLiteral(
        "La terminal ya tiene el cobro y no se puede cancelar desde aquí: cancélalo en la terminal misma. "
        "Seguimos esperando su resultado.");
    static inline const QMap<QString, QString> ESTADOS_MP_TEXTO = {
        {QStringLiteral("created"), QStringLiteral("Enviado a la terminal, esperando...")},
        {QStringLiteral("at_terminal"), QStringLiteral("El cliente puede pagar ahora en la terminal...")},
        {QStringLiteral("action_required"), QStringLiteral("Esperando confirmación en la terminal...")}};

    // `identificador`: the order (Mercado Pago) or the reader (Stripe). `payment_intent`: for Stripe, the
    // PaymentIntent handed to the reader; an action on any other one is not this charge's end.
    DialogoEsperandoCobro(QWidget* padre, const QString& proveedor, const CuentaApi& credencial,
                          const QString& identificador, double monto, const QString& payment_intent = QString());

    // Empty while waiting; yes when paid; no when failed or cancelled.
    std::optional<bool> resultado;
    QString detalle_error;
    // The last successful poll's answer; empty when none succeeded.
    QVariantMap respuesta_final;

    // The periods of the polls (tests shorten them); re-arms a waiting poll.
    void poner_periodos(int entre_consultas_ms, int tras_error_ms);
    // Escape, the close box and "Cancelar cobro" all come here.
    void reject() override;
    // Any other way of closing before the end (the silent mode, a parent closing it) cancels too.
    void done(int r) override;
    bool consultando() const;

    QLabel* subtitulo = nullptr;
    QLabel* estado = nullptr;
    QPushButton* boton_cancelar = nullptr;

private:
    void consultar();
    void al_consultar(const ResultadoServicio& r);
    void cancelar();
    void al_cancelar(const ResultadoServicio& r);
    void terminar(bool pagado, const QString& detalle);
    void esperar(int ms);

    bool stripe_;
    CuentaApi credencial_;
    QString identificador_;
    QString payment_intent_;
    int entre_ms_ = cobros_qt::MS_ENTRE_CONSULTAS;
    int tras_error_ms_ = cobros_qt::MS_TRAS_ERROR;
    bool ultima_fallo_ = false;
    bool cancelacion_pedida_ = false;
    bool cancelacion_rehusada_ = false;  // the open-status lines keep saying where to cancel
    bool terminado_ = false;
    QTimer reloj_;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
};

// ---- card terminals: the terminal side of the checkout ----

// What the terminal side needs of the checkout that holds it.
struct CheckoutDelTerminal {
    QDialog* dialogo = nullptr;
    std::function<double()> total = {};
    std::function<int()> lineas = {};                  // cart lines, not units
    std::function<void(bool)> bloquear_cliente = {};    // while an approval stands
    std::function<void(bool)> habilitar_acciones = {};  // confirm, cancel and close, off while a charge starts
    std::function<void(bool, std::optional<qint64>)> al_cambiar_aprobacion = {};  // the approval and its log row
};

// The card charge of one checkout: the button "💳 Cobrar en terminal" with its status line, the start
// of the charge off the GUI thread, the wait, the log row's end, and the link of an approved charge to
// the recorded sale. The checkout calls the five hooks below at the matching moments.
class CobroConTerminal : public QObject {
    Q_OBJECT
public:
    CobroConTerminal(Database& db, CheckoutDelTerminal checkout, std::function<std::optional<QString>()> empleado_getter,
                     std::optional<cobros_comun::AccesoApi> acceso = std::nullopt);

    // Once, while the checkout is built: the button and its status line go into `lugar`.
    void armar(QVBoxLayout* lugar);
    // The payment method is about to change (at opening `antes` is empty); no keeps `antes`.
    bool al_cambiar_metodo(const QString& antes, const QString& despues);
    // The checkout is about to close without a sale; no keeps it open.
    bool puede_cancelar();
    // Added, after an empty line, to the "Error" box of a failed recording; empty adds nothing.
    QString aviso_tras_falla() const;
    // The sale is about to be recorded: an approved charge goes with it, to be checked against the
    // total and linked in the sale's own transaction.
    void al_registrar(OpcionesVenta& opciones) const;
    // The sale was recorded (and the charge linked with it).
    void tras_registrar(qint64 venta_id);

    void cobrar();
    bool configurada() const { return configurada_; }
    bool enviando() const;
    bool cobro_terminal_aprobado() const { return aprobado_; }
    std::optional<qint64> cobro_terminal_id() const { return cobro_id_; }
    CobradorTerminal& cobrador() { return cobrador_; }

    // The waiting dialog's poll periods (tests shorten them).
    int ms_entre_consultas = cobros_qt::MS_ENTRE_CONSULTAS;
    int ms_tras_error = cobros_qt::MS_TRAS_ERROR;

    QPushButton* boton = nullptr;
    QLabel* estado = nullptr;

private:
    void al_enviar(const cobros_comun::PedidoCobro& pedido, const cobros_comun::EnvioCobro& envio);
    void esperar_pago(double monto, const QString& identificador, const QVariantMap& respuesta);
    void poner_estado(const QString& texto, const QString& color);
    void olvidar_aprobacion();
    void mostrar(bool visible);

    Database& db_;
    CheckoutDelTerminal checkout_;
    QVariantMap config_;
    bool configurada_ = false;
    CobradorTerminal cobrador_;
    bool aprobado_ = false;
    std::optional<qint64> cobro_id_;
    QString respuesta_aprobada_;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
};

// ---- card terminals: the terminal-charge log and the Stripe location form ----

namespace cobros_qt {
inline const QString ROJO_HUERFANO = QStringLiteral("#c62828");
inline const QString FONDO_HUERFANO = QStringLiteral("#fdecea");
// An approved charge that no stored sale carries: the client paid, the sale was not stored.
bool es_huerfano(const Fila& cobro);
QList<Columna> COLUMNAS_COBROS();
}  // namespace cobros_qt

// Every terminal-charge attempt (the newest 200) and whether it belongs to a stored sale; approved
// charges without a sale stand out in red on pink and are counted. It changes nothing.
class DialogoCobrosTerminal : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoCobrosTerminal(QWidget* padre, Database& db);
    void refrescar();
    int huerfanos() const { return huerfanos_; }

    QLabel* aviso = nullptr;
    QTableView* tabla = nullptr;
    ModeloTabla* modelo = nullptr;
    OrdenPorClave* proxy = nullptr;
    QPushButton* boton_actualizar = nullptr;

private:
    Database& db_;
    int huerfanos_ = 0;
};

// Creates a Stripe Terminal location from five fields; the new location's id afterwards. The call
// runs off the GUI thread with the buttons disabled.
class DialogoCrearLocationStripe : public QDialog {
    Q_OBJECT
public:
    struct Campo {
        QString clave;
        QString etiqueta;
    };
    static inline const QList<Campo> CAMPOS_LOCATION = {{QStringLiteral("nombre"), QStringLiteral("Nombre del negocio *")},
                                                        {QStringLiteral("calle"), QStringLiteral("Calle y número *")},
                                                        {QStringLiteral("ciudad"), QStringLiteral("Ciudad *")},
                                                        {QStringLiteral("estado"), QStringLiteral("Estado *")},
                                                        {QStringLiteral("cp"), QStringLiteral("Código postal *")}};

    // `cuenta`: the Stripe secret key with the API's address.
    DialogoCrearLocationStripe(QWidget* padre, const CuentaApi& cuenta);
    const QString& resultado_id() const { return resultado_id_; }
    void crear();
    bool creando() const;

    QMap<QString, QLineEdit*> campos;
    QPushButton* boton_crear = nullptr;
    QPushButton* boton_cancelar = nullptr;
    QLabel* estado = nullptr;

private:
    CuentaApi cuenta_;
    QString resultado_id_;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
};

// ---- invoices ----

namespace cobros_qt {

inline const QString NOMBRE_PUBLICO_GENERAL = cfdi::NOMBRE_PUBLICO_GENERAL;
inline const QString REGIMEN_POR_OMISION = cfdi::REGIMEN_GENERICO;
inline const QString USO_POR_OMISION = cfdi::USO_GENERICO;

// What of a stored sale an invoice covers: what the client kept (returned units and their refund left
// out), without the lines worth $0, which SAT does not take.
struct LoFacturable {
    QList<cfdi::Concepto> conceptos;
    double total = 0;           // the sale's recorded total less its refunds
    QStringList omitidas;       // the $0 lines left out, by name
    bool devuelta_toda = false;  // every unit of the sale was returned
    QString forma_pago;         // c_FormaPago of the sale's payment
    QString fecha;              // the sale's time
};
LoFacturable lo_facturable(Database& db, const VentaConDetalle& venta);

// A stamping ready to be sent: the document, the provider account and what the row stores.
struct SolicitudFactura {
    nlohmann::ordered_json documento;
    cfdi::Cuenta cuenta;
    cfdi::Receptor receptor;
    double total = 0;  // what the invoice covers: the sale's recorded total less its refunds
};

struct Negativa {
    QString titulo, mensaje;
};

// The receiver as typed is trimmed (the RFC also upper-cased) and checked, then the provider settings,
// then the document is built from the stored sale with `forma_pago` (empty: the sale's own). Reads only.
std::variant<SolicitudFactura, Negativa> preparar_factura(Database& db, qint64 venta_id, const cfdi::Receptor& capturado,
                                                          const QString& forma_pago = {});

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
    bool vista_timbrada() const { return ui.generar == nullptr && !sin_conceptos_; }
    // The sale has nothing left to invoice (returned whole, or only $0 lines): a notice and "Cerrar".
    bool sin_conceptos() const { return sin_conceptos_; }

    ElegirArchivo elegir_archivo;

    struct Ui {
        // The receiver form; all null in the stamped view.
        QLineEdit* rfc = nullptr;
        QLineEdit* nombre = nullptr;
        QComboBox* regimen = nullptr;
        QComboBox* uso = nullptr;
        QLineEdit* codigo_postal = nullptr;
        QComboBox* forma_pago = nullptr;
        QLabel* omitidas = nullptr;  // the $0 lines left out, when there are any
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
    void armar_formulario(QVBoxLayout* cuerpo, const cobros_qt::LoFacturable& facturable);
    void armar_sin_conceptos(QVBoxLayout* cuerpo, const cobros_qt::LoFacturable& facturable);
    // The generic RFCs take SAT's regime, use and postal code; a regime offers only its uses.
    void al_cambiar_rfc();
    void al_cambiar_regimen();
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
    bool sin_conceptos_ = false;
    QString cp_negocio_;
};
