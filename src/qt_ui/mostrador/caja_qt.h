#pragma once
// The counter: the cash-register screen (search and scanning, the cart, held sales), the checkout with
// its prescription data, and the cash shifts around them (opening, and the cash cut that counts the
// drawer against what should be in it before the store closes the shift).
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "qt_ui/kit/ventana_anfitriona_qt.h"
#include "store/database.h"
#include "store/fila.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ModeloTabla;
class OrdenPorClave;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class ListaDeEntradas;
namespace listas_qt {
class ClientesDeLista;
}
class QTableView;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace caja_qt {

constexpr double MONTO_MAXIMO = 1000000.0;

// Opens a shift for `usuario` after asking the amount and confirming it; yes when a shift was opened.
bool abrir_turno(QWidget* padre, Database& db, const QString& usuario);

// The cash cut of the open shift (nothing happens when none is open); yes when the shift was closed.
bool cerrar_turno(QWidget* padre, Database& db);

// "$" and the absolute value with thousands separators and two decimals: the sign goes in the caption.
QString monto_sin_signo(double monto);

inline const QStringList METODOS_PAGO{QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"),
                                      QStringLiteral("Transferencia")};
inline const QString CLIENTE_MOSTRADOR = QStringLiteral("Cliente Mostrador");
constexpr int ALTO_LOGO_COBRO = sistema_qt::LADO_LOGO;
constexpr int FILAS_DE_BUSQUEDA = 15;
// Keys closer together than this come from a barcode reader, not a person: the search waits for a pause.
constexpr int MS_ENTRE_TECLAS_DEL_LECTOR = 25;
constexpr double MONTO_RECIBIDO_MAXIMO = 10000000.0;
// Change above the largest bill means "Paga con" was most likely mistyped: the checkout asks first.
constexpr double CAMBIO_QUE_SE_PREGUNTA = 1000.0;

// The prescription data of a sale with a controlled drug; empty optional texts go to the store as nothing.
struct Receta {
    QString doctor_nombre;
    std::optional<QString> doctor_cedula;
    QString folio_receta;
    std::optional<QString> paciente_nombre;
};

// "CON_RECETA" when any line is a controlled drug, else "SIN_RECETA".
QString tipo_de_venta(const Carrito& carrito);
// The branch, address and town, and phone settings joined by "  ·  ", leaving out what is empty.
QString linea_de_sucursal(Database& db);

// The windows the cash register opens that belong to other modules, replaceable by tests: the ticket
// window, and the returns dialog.
using AbridorTicket = std::function<void(QWidget* padre, Database& db, const Fila& venta, const Filas& detalle)>;
AbridorTicket& abrir_ticket();
// Yes when a return was registered.
using AbridorDevolucion =
    std::function<bool(QWidget* padre, Database& db, const std::function<QString()>& empleado_getter)>;
AbridorDevolucion& abrir_devolucion();

// The cash register joins the main window's screens.
void registrar(pantallas_qt::Registro& registro);

// The "$ " amount field of the counter's dialogs.
QDoubleSpinBox* campo_monto(QWidget* padre, double maximo = MONTO_MAXIMO);

}  // namespace caja_qt

class DialogoFinalizarVenta;
class QVBoxLayout;

// The card-terminal side of the checkout. The checkout creates one through terminal_del_cobro() when it
// opens; without a factory it has no terminal button, as with no terminal configured.
class TerminalDelCobro {
public:
    virtual ~TerminalDelCobro() = default;
    // Once, while the checkout is built: the button and its status line go into `lugar`.
    virtual void armar(DialogoFinalizarVenta& cobro, QVBoxLayout* lugar) = 0;
    // The payment method is about to change (at opening `antes` is empty); no keeps `antes`.
    virtual bool al_cambiar_metodo(DialogoFinalizarVenta& cobro, const QString& antes, const QString& despues) = 0;
    // The checkout is about to close without a sale; no keeps it open.
    virtual bool puede_cancelar(DialogoFinalizarVenta& cobro) = 0;
    // Added, after an empty line, to the "Error" box of a failed recording; empty adds nothing.
    virtual QString aviso_tras_falla(DialogoFinalizarVenta& cobro) = 0;
    // The sale is about to be recorded: an approved charge joins its options (checked and linked by the
    // store in the sale's transaction).
    virtual void al_registrar(DialogoFinalizarVenta& cobro, OpcionesVenta& opciones) = 0;
    // The sale was recorded; the checkout closes right after.
    virtual void tras_registrar(DialogoFinalizarVenta& cobro, qint64 venta_id) = 0;
};

namespace caja_qt {
using FabricaTerminal = std::function<std::unique_ptr<TerminalDelCobro>(DialogoFinalizarVenta& cobro)>;
FabricaTerminal& terminal_del_cobro();
}  // namespace caja_qt

class DialogoAbrirTurno : public QDialog {
    Q_OBJECT
public:
    explicit DialogoAbrirTurno(QWidget* padre = nullptr, Database* db = nullptr);

    QDoubleSpinBox* monto = nullptr;
    QPushButton* boton_abrir = nullptr;
    QPushButton* boton_cancelar = nullptr;
    QLabel* logo = nullptr;  // nothing when there is no logo
};

class DialogoCerrarTurno : public QDialog {
    Q_OBJECT
public:
    DialogoCerrarTurno(QWidget* padre, Database& db, const Fila& turno);

    double diferencia() const;
    bool cuadra() const;
    // Yes once the store closed the shift.
    bool cerrado() const { return cerrado_; }

    Fila turno;

    QDoubleSpinBox* contado = nullptr;
    QLineEdit* notas = nullptr;
    QLabel* linea_diferencia = nullptr;
    QPushButton* boton_cerrar = nullptr;
    QPushButton* boton_cancelar = nullptr;
    QLabel* logo = nullptr;
    // The breakdown as last drawn, caption and amount per row, for reading back.
    QWidget* desglose = nullptr;

    void pintar_diferencia();
    void confirmar();

private:
    void calcular();
    void armar_desglose();

    Database& db_;
    QVBoxLayout* lugar_desglose_ = nullptr;
    double esperado = 0.0;
    CorteCaja corte;
    double ventas_totales = 0.0;
    double ventas_no_efectivo = 0.0;
    bool cerrado_ = false;
};

class TabVentas : public QWidget, public CajaDeLaVentana {
    Q_OBJECT
public:
    TabVentas(Database& db, std::function<QString()> empleado_getter = nullptr, bool oscuro = false,
              std::function<void(std::optional<qint64>)> on_venta_realizada = nullptr, QWidget* padre = nullptr);

    // What the main window uses.
    QList<VentaEnEspera> ventas_en_espera() const override { return espera; }
    bool hay_venta_en_curso() const override { return !carrito.isEmpty(); }
    void _ver_en_espera() override;
    void _cerrar_turno() override;
    void _turno() override;
    void agregar_renglon(const Renglon& renglon) override;
    void refrescar();

    void enfocar_busqueda();
    void refrescar_sucursal();
    // One unit of a product row under the stock rules; yes when the cart changed.
    bool agregar_producto(const Fila& producto);
    void _abrir_turno();

    // The screen's actions, as its buttons and keys run them.
    void buscar();
    void al_pulsar_enter();
    bool agregar_seleccionado();
    void _consulta();
    void _servicio();
    void _poner_en_espera();
    void _devolucion();
    void _mas();
    void _menos();
    void _quitar();
    void _vaciar();
    void _finalizar();

    // The cart position of the line selected on screen (through the table's sorting), or nothing.
    std::optional<int> renglon_elegido() const;

    Carrito carrito;
    QList<VentaEnEspera> espera;
    bool oscuro = false;
    // The window whose shift button follows the shift; set by the screen's factory, null on its own.
    VentanaAnfitriona* anfitriona = nullptr;

    QLineEdit* busqueda = nullptr;
    QLabel* pista = nullptr;
    ModeloTabla* modelo_resultados = nullptr;
    QTableView* tabla_resultados = nullptr;
    OrdenPorClave* proxy_resultados = nullptr;
    QLabel* etiqueta_reloj = nullptr;
    QLabel* sucursal = nullptr;
    QPushButton* boton_consulta = nullptr;
    QPushButton* boton_servicio = nullptr;
    QPushButton* boton_en_espera = nullptr;
    QPushButton* boton_poner_en_espera = nullptr;
    QPushButton* boton_devolucion = nullptr;
    ModeloTabla* modelo_carrito = nullptr;
    QTableView* tabla_carrito = nullptr;
    OrdenPorClave* proxy_carrito = nullptr;
    QLabel* total = nullptr;
    QPushButton* boton_quitar = nullptr;
    QPushButton* boton_vaciar = nullptr;
    QPushButton* boton_menos = nullptr;
    QPushButton* boton_mas = nullptr;
    QPushButton* boton_finalizar = nullptr;
    QTimer timer_reloj;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void armar();
    void al_cambiar_texto(const QString& texto);
    void refrescar_carrito();
    void elegir_posicion(int posicion);
    void agregar_cobrable(const Renglon& nuevo);
    void pintar_reloj();
    void pedir_repintar_turno();
    QString usuario() const;

    Database& db_;
    std::function<QString()> empleado_getter_;
    std::function<void(std::optional<qint64>)> on_venta_realizada_;
    // The text the results table was filled for; a search deferred while a reader types differs from it.
    std::optional<QString> texto_buscado_;
    QTimer busqueda_diferida_;
    QElapsedTimer desde_la_ultima_tecla_;
};

class DialogoDatosReceta : public QDialog {
    Q_OBJECT
public:
    explicit DialogoDatosReceta(QWidget* padre = nullptr);
    // The record once accepted, else nothing.
    const std::optional<caja_qt::Receta>& datos() const { return datos_; }
    void continuar();

    QLineEdit* doctor = nullptr;
    QLineEdit* cedula = nullptr;
    QLineEdit* folio = nullptr;
    QLineEdit* paciente = nullptr;
    QPushButton* boton_continuar = nullptr;
    QPushButton* boton_cancelar = nullptr;

private:
    std::optional<caja_qt::Receta> datos_;
};

class DialogoFinalizarVenta : public QDialog {
    Q_OBJECT
public:
    DialogoFinalizarVenta(QWidget* padre, Database& db, const Carrito& carrito,
                          std::function<QString()> empleado_getter = nullptr,
                          std::optional<QString> tipo_venta = std::nullopt,
                          std::optional<caja_qt::Receta> receta = std::nullopt);
    ~DialogoFinalizarVenta() override;

    Database& db() const { return db_; }
    const Carrito& carrito() const { return carrito_; }
    const std::function<QString()>& empleado_getter() const { return empleado_getter_; }
    std::optional<qint64> venta_id() const { return venta_id_; }
    double subtotal() const { return subtotal_; }
    double total() const { return total_; }
    double ahorro() const { return ahorro_; }
    double descuento_porcentaje() const { return descuento_porcentaje_; }
    QString metodo() const;
    // The client on file that the client box names, or nothing.
    std::optional<qint64> cliente_id() const { return cliente_id_; }
    // What the sale stores as its client: the chosen client's name, else the box's text stripped.
    QString nombre_cliente() const;
    std::optional<qint64> mascota_id() const;
    // While a terminal charge stands, the client (and with it the discount and total) cannot change.
    void bloquear_cliente(bool bloqueado);

    void confirmar();
    void reject() override;

    // The terminal side's approval, read back by it when the sale is recorded.
    bool cobro_terminal_aprobado = false;
    std::optional<qint64> cobro_terminal_id;

    QLabel* linea_total = nullptr;
    QLabel* linea_ahorro = nullptr;
    QLabel* linea_cambio = nullptr;
    QComboBox* cliente = nullptr;
    QComboBox* mascota = nullptr;
    QComboBox* metodo_pago = nullptr;
    QLabel* rotulo_recibido = nullptr;
    QDoubleSpinBox* recibido = nullptr;
    QVBoxLayout* lugar_terminal = nullptr;
    QPushButton* boton_confirmar = nullptr;
    QPushButton* boton_cancelar = nullptr;
    QLabel* logo = nullptr;

private:
    void llenar_clientes();
    // Records the sale and marks its appointments attended, inside the caller's transaction.
    qint64 registrar_con_citas(const QString& metodo, double monto, OpcionesVenta opciones);
    void al_cambiar_cliente();
    void llenar_mascotas(const std::optional<qint64>& antes_id, const QString& antes_etiqueta);
    void calcular_total();
    void al_cambiar_metodo(int indice);
    void pintar_cambio();
    std::optional<int> cliente_de_texto(const QString& texto) const;

    Database& db_;
    Carrito carrito_;
    std::function<QString()> empleado_getter_;
    std::optional<QString> tipo_venta_;
    std::optional<caja_qt::Receta> receta_;
    std::optional<qint64> venta_id_;
    double subtotal_ = 0;
    double total_ = 0;
    double ahorro_ = 0;
    double descuento_porcentaje_ = 0;
    std::shared_ptr<const listas_qt::ClientesDeLista> clientes_;
    std::optional<qint64> cliente_id_;
    bool cliente_resuelto_ = false;
    ListaDeEntradas* mascotas_de_todos_ = nullptr;  // every active pet, read once per checkout
    QString metodo_actual_;
    std::unique_ptr<TerminalDelCobro> terminal_;
};
