#pragma once
// The main window: top bar, the sidebar of screens the employee may see, the page stack, the three
// timers, the close protocol, the user switch, the hand-offs between screens and the F-key shortcuts.
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/kit/ventana_anfitriona_qt.h"
#include "services/servidor_de_la_ventana.h"
#include "store/database.h"
#include "store/fila.h"

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BotonActualizacion;
class BuscadorDeActualizaciones;
class EtiquetaQueSeEncoge;
class QAction;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;

namespace ventana_qt {

struct ItemNavegacion {
    QString id;
    QString etiqueta;
    QString archivo;  // the missing screen's source, for the placeholder page
    QString regla;    // empty (everyone), "admin", or a permission key
};

struct GrupoNavegacion {
    QString id;
    QString etiqueta;
    QString icono;
    QString color;
    QList<ItemNavegacion> items;
};

extern const ItemNavegacion VENTAS;
extern const QList<GrupoNavegacion> GRUPOS;

constexpr int MS_ENTRE_CONTADORES = 30000;
constexpr int MS_ENTRE_MIRADAS_AL_TELEFONO = 1000;
inline const QString TEXTO_CAJA = QStringLiteral("#5c4200");
inline const QString TITULO_POR_DEFECTO = QStringLiteral("Kelmora");
inline const QString NOMBRE_POR_DEFECTO = QStringLiteral("Mi Veterinaria");

// The text before the first space, trimmed (emoji of several code points stay whole); else the first character.
QString _icono_de(const QString& etiqueta);
bool item_visible(const ItemNavegacion& item, bool es_admin, const PermisosCajero& permisos);
// The groups with only their visible items; a group left without one is dropped.
QList<GrupoNavegacion> grupos_visibles(const QList<GrupoNavegacion>& grupos, bool es_admin,
                                       const PermisosCajero& permisos);

}  // namespace ventana_qt

namespace ventana_qt {

// The windows and services the main window opens, replaceable by tests.
struct Ganchos {
    std::function<std::optional<Fila>(Database&)> iniciar_sesion;
    std::function<std::optional<QString>(QWidget*)> elegir_con_turno_abierto;
    std::function<void(QWidget*, Database&, const QList<QDateTime>&)> abrir_alertas;
    std::function<void(QWidget*, Database&)> abrir_pendientes;
    std::function<void(QWidget*, Database&)> abrir_notas;
    // Nothing runs the window without a phone server (tests); the program sets the real one at start-up.
    std::function<std::unique_ptr<ServidorDeLaVentana>(Database&)> crear_servidor;
};
Ganchos& ganchos();

}  // namespace ventana_qt

// The placeholder page of a screen that is not built yet: its label and a line saying so.
class PantallaPendiente : public QWidget {
    Q_OBJECT
public:
    PantallaPendiente(const QString& etiqueta, const QString& archivo, QWidget* padre = nullptr);
    QLabel* titulo = nullptr;
    QLabel* aviso = nullptr;
};

class VentanaPrincipal : public QWidget, public VentanaAnfitriona {
    Q_OBJECT
public:
    VentanaPrincipal(Database& db, const Fila& empleado, std::optional<bool> oscuro = std::nullopt,
                     QWidget* padre = nullptr);
    ~VentanaPrincipal() override;

    // The application's live main window (the start-up's, then each user switch's), or nothing.
    static VentanaPrincipal* viva();

    Database& db() const { return db_; }
    const Fila& empleado() const { return empleado_; }
    bool es_admin() const;
    QString usuario() const;

    void mostrar(const QString& ident);
    // Runs the menu opener registered as `ident` over this window (the menu bar's entries).
    // Runs the menu entry's registered window; yes when it saved or changed something.
    bool abrir_desde_menu(const QString& ident);
    // The refrescar() of every screen shown at least once, a failure of one not stopping the others;
    // the others read when first shown.
    void refrescar_pantallas();
    QString etiqueta_de(const QString& ident) const;
    QWidget* pagina_actual() const;
    QWidget* pagina_en(int n) const;
    QWidget* pantalla(const QString& ident) const { return pantallas_.value(ident); }
    QStringList ids_de_pantallas() const { return orden_; }
    QPushButton* boton_de(const QString& ident) const { return botones_.value(ident); }
    QStackedWidget* paginas = nullptr;

    void pintar_turno() override;
    void cambiar_tema(bool oscuro);
    void repintar();
    void tras_configurar();
    void aplicar_atajos();
    void alternar_plegado();
    void aplicar_plegado();
    void pintar_rail();

    // Timers and counters.
    int contar_alertas();
    int contar_pendientes();
    int contar_notas();
    void actualizar_contadores();
    // Writes an automatic backup; a failure is reported with `aviso` (its %1 is the reason).
    void _respaldar_o_avisar(const QString& aviso);
    // Writes the copy, then checks it and prunes off the GUI thread; a damaged copy is told once.
    void _respaldo_periodico();
    // Checks the database file off the GUI thread (start-up); damage is told once, with the newest good copy.
    void revisar_base_al_arrancar();
    void avisar_de_dano(const QString& aviso);
    void _mirar_el_telefono();
    // A taken port (a second copy running) leaves the server off with no message box; the top bar
    // says the phones are not heard while it stays so.
    bool encender_tazumi_movil() override;
    void pintar_aviso_telefonos();
    // Stops the server before an import closes the store; the request in hand is finished first.
    void apagar_tazumi_movil() override;
    void avisar_del_respaldo_externo();

    // Top-bar actions.
    void _alertas();
    void _pendientes();
    void _notas();
    void _turno();
    void _cambiar_usuario();

    // Closing.
    bool hay_pendientes_que_impiden_salir();
    // Warns with `aviso` and shows the cash register when a held sale or a cart in progress would be lost.
    bool hay_venta_que_se_perderia(const QString& aviso);
    bool exigir_corte_de_caja();
    void _respaldo_al_salir();
    // Stops what runs on the store: the update checker, the three timers and the phone server.
    void detener_lo_que_corre() override;
    // Puts the window away without the close protocol (user switch).
    void retirar();
    // After an import replaced the file under the closed store: away at once, no exit checks.
    void cerrar_sin_revisar() { retirar(); }

    // Hand-offs.
    QList<VentaEnEspera> _ventas_en_espera() const;
    void _tras_vender(std::optional<qint64> venta_id);
    void _llevar_a_caja(const Fila& cobrable);
    static Renglon renglon_de(const Fila& cobrable);

    bool oscuro = false;
    bool plegado = false;
    bool _cerrando = false;
    QString pantalla_actual;
    QAction* accion_tema = nullptr;  // attached by the menu bar

    // Top bar.
    EtiquetaQueSeEncoge* nombre_negocio = nullptr;
    BotonActualizacion* boton_actualizacion = nullptr;
    BuscadorDeActualizaciones* buscador = nullptr;
    QLabel* aviso_telefonos = nullptr;  // shown only while the phone server could not take its port
    QPushButton* boton_alertas = nullptr;
    QPushButton* boton_pendientes = nullptr;
    QPushButton* boton_notas = nullptr;
    EtiquetaQueSeEncoge* etiqueta_usuario = nullptr;
    QPushButton* boton_turno = nullptr;
    QPushButton* boton_cambiar_usuario = nullptr;
    QScrollArea* marco_barra = nullptr;

    // Sidebar.
    QWidget* rail = nullptr;
    QScrollArea* marco_rail = nullptr;
    QPushButton* boton_plegar = nullptr;
    QList<QLabel*> titulos_de_grupo;

    QTimer timer_contadores;
    QTimer timer_respaldo;
    QTimer timer_telefono;
    ServidorDeLaVentana* servidor_movil() const override { return servidor_.get(); }
    quint64 ultimo_cambio_visto = 0;
    QList<QShortcut*> atajos;
    // The cash register's seam; nothing while the cash-register screen is a placeholder.
    CajaDeLaVentana* caja = nullptr;

protected:
    void closeEvent(QCloseEvent* evento) override;
    void childEvent(QChildEvent* evento) override;

private:
    struct Boton {
        QPushButton* boton = nullptr;
        QString fondo;
        QString texto;
        QString etiqueta;
    };

    QWidget* armar_barra();
    void armar_rail(QVBoxLayout* capa);
    void agregar_pagina(const QString& ident, const PaginaConstruida& pagina);
    PaginaConstruida _construir_pantalla(const QString& ident, const QString& etiqueta, const QString& archivo,
                                         bool es_admin);
    QPushButton* boton_de_rail(const QString& ident, const QString& etiqueta, const QString& fondo,
                               const QString& texto);
    void pintar_boton(const QString& ident, bool activo);
    bool protocolo_de_cierre();
    CuentasBarra cuentas();
    static int pendientes_de(const CuentasBarra& c);
    int contar_alertas_con(const CuentasBarra& c, int pendientes);
    void cerrar_turno_en_caja();
    QString nombre_farmacia() const;
    std::optional<Fila> turno_abierto_o_nada();

    Database& db_;
    Fila empleado_;
    std::unique_ptr<ServidorDeLaVentana> servidor_;
    QMap<QString, QWidget*> pantallas_;
    QMap<QString, QWidget*> marcos_;
    QMap<QString, PaginaConstruida> construidas_;
    QMap<QString, Boton> botones_info_;
    QMap<QString, QPushButton*> botones_;
    QStringList orden_;
    // The screens shown at least once; the others have not read the store yet.
    QSet<QString> leidas_;
    bool retirada_ = false;
    // The theme sheet, and the screens whose own sheet is still to take it (after a repaint) when they are
    // next shown; a screen's frame takes it then too.
    QString hoja_por_poner_;
    QSet<QString> sin_hoja_nueva_;
    void poner_hoja_nueva(const QString& ident);
    // The sheet on the menu bar and the top bar (the sidebar takes it in pintar_rail), and named for the
    // dialogs (estilos_qt::hoja_de).
    void vestir_el_marco();
};
