#pragma once
// Test doubles for what the main window talks to and is not built yet: the cash register, a plain
// screen that counts its refreshes, a screen that hands charges over, and the phone server.
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/rutas.h"

#include <QCoreApplication>

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

class CajaDePrueba : public QWidget, public CajaDeLaVentana {
public:
    QList<VentaEnEspera> espera;
    QList<Renglon> renglones;
    int vistas_en_espera = 0;
    int cortes = 0;
    int turnos = 0;
    int refrescos = 0;
    // What the cash cut does; nothing by default, as a cancelled cut.
    std::function<void()> al_cortar;

    bool en_curso = false;

    QList<VentaEnEspera> ventas_en_espera() const override { return espera; }
    bool hay_venta_en_curso() const override { return en_curso; }
    void _ver_en_espera() override { ++vistas_en_espera; }
    void _cerrar_turno() override {
        ++cortes;
        if (al_cortar) al_cortar();
    }
    void _turno() override { ++turnos; }
    void agregar_renglon(const Renglon& renglon) override { renglones.append(renglon); }
};

class PantallaDePrueba : public QWidget {
public:
    int refrescos = 0;
    bool oscuro = false;
    bool falla_al_refrescar = false;
    std::function<void(const Fila&)> on_cobrar;
    std::function<bool(const QString&)> permiso;
    void refrescar() {
        ++refrescos;
        if (falla_al_refrescar) throw std::runtime_error("falla de prueba");
    }
};

// Models the one TCP port of the machine: a second server cannot switch on while another is on.
class ServidorDePrueba : public ServidorDeLaVentana {
public:
    static inline ServidorDePrueba* en_el_puerto = nullptr;
    static inline QStringList bitacora;
    std::atomic<quint64> contador{0};
    QString nombre;
    bool encendido_ = false;

    explicit ServidorDePrueba(QString n) : nombre(std::move(n)) {}
    ~ServidorDePrueba() override {
        if (en_el_puerto == this) en_el_puerto = nullptr;
    }
    void encender() override {
        if (encendido_) return;
        if (en_el_puerto) {
            motivo = QStringLiteral("No se pudo abrir el puerto 45460: Address already in use");
            throw ErrorOperacional(motivo);
        }
        motivo.clear();
        en_el_puerto = this;
        encendido_ = true;
        bitacora.append(QStringLiteral("encender ") + nombre);
    }
    void apagar() override {
        if (!encendido_) return;
        encendido_ = false;
        if (en_el_puerto == this) en_el_puerto = nullptr;
        bitacora.append(QStringLiteral("apagar ") + nombre);
    }
    quint64 cambios() const override { return contador.load(); }
    bool encendido() const override { return encendido_; }
    QString motivo_apagado() const override { return motivo; }
    int puerto() const override { return 45460; }
    QString direccion() const override { return QStringLiteral("192.168.1.20:45460"); }
    void anotar(const QString& texto) override {
        lineas.append(texto);
        pendientes.append(texto);
    }
    QStringList historial() const override { return lineas; }
    QStringList recoger_bitacora() override { return std::exchange(pendientes, {}); }
    QStringList tomar_historial() override {
        pendientes.clear();
        return lineas;
    }
    QStringList lineas;
    QStringList pendientes;
    QString motivo;
};

// Every screen of the program registered while it lives; the registry there before comes back after,
// even when a test stops half-way.
class TodasLasPantallas {
public:
    TodasLasPantallas() : guardado_(pantallas_qt::registro()) {
        pantallas_qt::registro() = pantallas_qt::Registro();
        pantallas_qt::registrar_todo(pantallas_qt::registro());
    }
    ~TodasLasPantallas() { pantallas_qt::registro() = guardado_; }
    TodasLasPantallas(const TodasLasPantallas&) = delete;
    TodasLasPantallas& operator=(const TodasLasPantallas&) = delete;

private:
    pantallas_qt::Registro guardado_;
};

// The real main window's surroundings for a test: the phone server doubled, no sign-in dialog, every
// screen registered; what was there before comes back when it goes.
class EntornoDeVentana {
public:
    EntornoDeVentana() : ganchos_(ventana_qt::ganchos()) {
        ventana_qt::ganchos().crear_servidor = [](Database&) { return std::make_unique<ServidorDePrueba>(QStringLiteral("s")); };
        ventana_qt::ganchos().iniciar_sesion = [](Database&) { return std::optional<Fila>(); };
    }
    ~EntornoDeVentana() { ventana_qt::ganchos() = ganchos_; }
    EntornoDeVentana(const EntornoDeVentana&) = delete;
    EntornoDeVentana& operator=(const EntornoDeVentana&) = delete;

private:
    ventana_qt::Ganchos ganchos_;
    TodasLasPantallas pantallas_;
};

// A fixture's tests in the real main window: its files under the fixture's folder, its dialogs silenced,
// the window's surroundings doubled. The window goes first, before what it used.
template <typename Base>
class EnLaVentana : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        rutas::fijar_base(this->carpeta.path());
        fondo = std::make_unique<dialogos_qt::Silencio>(true, false);
        entorno = std::make_unique<EntornoDeVentana>();
    }
    void TearDown() override {
        ventana.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fondo.reset();
        entorno.reset();
        rutas::soltar_base();
        Base::TearDown();
    }
    std::unique_ptr<dialogos_qt::Silencio> fondo;
    std::unique_ptr<EntornoDeVentana> entorno;
    std::unique_ptr<VentanaPrincipal> ventana;
};
